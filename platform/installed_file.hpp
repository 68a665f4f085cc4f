#pragma once
// Finding a file the installation ships (firmware images, the flashing tool, a driver
// installer). The candidates, in order: an environment override, the relative path under the
// application's resource folder, the relative path under the running program's own folder. The
// program's parent folders are never searched: a file planted next to the installation folder
// must not be taken, and some of these files are started as programs.
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/environment.hpp"

namespace vokta::platform {

// Where an installation keeps its files; nullopt for a folder that cannot be told.
struct InstallLocations {
    std::optional<std::filesystem::path> resource_folder{};
    std::optional<std::filesystem::path> exe_folder{};
};

// This process's: resources() and the folder of current_exe().
InstallLocations install_locations();

// A variable that names a path: set, valid UTF-8 and not blank; its value trimmed of white
// space and taken as it stands.
std::optional<std::filesystem::path> path_variable(const Environment& environment, std::string_view name);

// Every place the file may be, in the order they are tried. `relative` uses forward slashes.
std::vector<std::filesystem::path> installed_file_candidates(std::optional<std::string_view> override_variable,
                                                             std::string_view relative, const Environment& environment,
                                                             const InstallLocations& locations);

using FileTest = std::function<bool(const std::filesystem::path&)>;

// The first candidate that `usable` accepts, or nullopt.
std::optional<std::filesystem::path> find_installed_file(std::optional<std::string_view> override_variable,
                                                         std::string_view relative, const FileTest& usable,
                                                         const Environment& environment,
                                                         const InstallLocations& locations);

// The same with env() and install_locations().
std::optional<std::filesystem::path> find_installed_file(std::optional<std::string_view> override_variable,
                                                         std::string_view relative, const FileTest& usable);

// An existing regular file, links followed; a folder or a broken link is not one. Never throws.
bool names_regular_file(const std::filesystem::path& path) noexcept;

}  // namespace vokta::platform
