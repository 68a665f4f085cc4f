#pragma once
// The application's folder in the user's local application data (com.merzo.vokta inside it), as
// the composition root settled it at start: the disk caches live under it. Never created here.
#include <expected>
#include <filesystem>
#include <string>

#include "desktop/base/commands/command_args.hpp"

namespace vokta::commands {

struct LocalDataDir {
    // The folder, or why the known folder could not be read.
    std::expected<std::filesystem::path, std::string> folder;
};

inline std::expected<std::filesystem::path, std::string> local_data_dir(shell::AppHandle& app) {
    const auto registered = app.state().get<LocalDataDir>();
    if (!registered) {
        return std::unexpected(std::string("the local data folder is not known"));
    }
    return registered->folder;
}

}  // namespace vokta::commands
