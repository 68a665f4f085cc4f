#pragma once
// Hands a downloaded installer to the desktop's own handler for its file: on Windows the shell's
// "open" verb (which shows the elevation prompt the installer asks for), on Linux the desktop's
// default application through xdg-open. Returns once the handler has taken the file; the
// installer itself is never waited for.
#include <expected>
#include <filesystem>
#include <string>

namespace vokta::platform {

struct LaunchFailure {
    bool cancelled_by_user = false;  // the user refused the elevation prompt
    std::string text{};
};

std::expected<void, LaunchFailure> launch_installer(const std::filesystem::path& installer);

}  // namespace vokta::platform
