// The desktop's default handler for the file, started through xdg-open with an argument vector.
// Linux has no elevation prompt to refuse, so a launch either starts or fails.
#include "platform/installer_launch.hpp"

#include "platform/child_process.hpp"

namespace vokta::platform {

std::expected<void, LaunchFailure> launch_installer(const std::filesystem::path& installer) {
    const std::filesystem::path folder = installer.has_parent_path() ? installer.parent_path() : installer;
    auto ran = run_process({.argv = {"xdg-open", installer.string()}, .cwd = folder});
    if (!ran) {
        return std::unexpected(LaunchFailure{.text = ran.error().text});
    }
    if (ran->exit_code != 0) {
        const std::string how = ran->exit_code ? "exited with " + std::to_string(*ran->exit_code)
                                               : std::string("was killed");
        return std::unexpected(LaunchFailure{.text = "xdg-open " + how});
    }
    return {};
}

}  // namespace vokta::platform
