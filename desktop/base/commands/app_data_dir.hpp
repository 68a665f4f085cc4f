#pragma once
// The application data folder (com.merzo.vokta in the user's roaming application data) as the
// composition root settled it at start: the logs and diagnostic files live under it.
#include <expected>
#include <filesystem>
#include <string>

#include "desktop/base/commands/command_args.hpp"

namespace vokta::commands {

struct AppDataDir {
    // The folder, or why the known folder could not be read.
    std::expected<std::filesystem::path, std::string> folder;
};

inline std::expected<std::filesystem::path, std::string> app_data_dir(shell::AppHandle& app) {
    const auto registered = app.state().get<AppDataDir>();
    if (!registered) {
        return std::unexpected(std::string("the application data folder is not known"));
    }
    return registered->folder;
}

}  // namespace vokta::commands
