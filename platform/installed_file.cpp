#include "platform/installed_file.hpp"

#include <string>
#include <system_error>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "platform/known_folders.hpp"

namespace vokta::platform {

namespace fs = std::filesystem;

InstallLocations install_locations() {
    InstallLocations locations{.resource_folder = resources()};
    if (const auto exe = current_exe()) {
        locations.exe_folder = exe->parent_path();
    }
    return locations;
}

std::optional<fs::path> path_variable(const Environment& environment, std::string_view name) {
    const auto value = environment.get(name);
    if (!value || !common::is_valid_utf8(*value)) {
        return std::nullopt;
    }
    const auto trimmed = common::trim(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return fs::path(std::string(trimmed));
}

std::vector<fs::path> installed_file_candidates(std::optional<std::string_view> override_variable,
                                                std::string_view relative, const Environment& environment,
                                                const InstallLocations& locations) {
    std::vector<fs::path> candidates;
    if (override_variable) {
        if (auto path = path_variable(environment, *override_variable)) {
            candidates.push_back(std::move(*path));
        }
    }
    const fs::path relative_path(relative);
    if (locations.resource_folder) {
        candidates.push_back(*locations.resource_folder / relative_path);
    }
    if (locations.exe_folder) {
        candidates.push_back(*locations.exe_folder / relative_path);
    }
    return candidates;
}

std::optional<fs::path> find_installed_file(std::optional<std::string_view> override_variable,
                                            std::string_view relative, const FileTest& usable,
                                            const Environment& environment, const InstallLocations& locations) {
    for (auto& candidate : installed_file_candidates(override_variable, relative, environment, locations)) {
        if (usable(candidate)) {
            return std::move(candidate);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_installed_file(std::optional<std::string_view> override_variable,
                                            std::string_view relative, const FileTest& usable) {
    const auto environment = env();
    return find_installed_file(override_variable, relative, usable, *environment, install_locations());
}

bool names_regular_file(const fs::path& path) noexcept {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace vokta::platform
