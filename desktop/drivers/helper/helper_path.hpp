#pragma once
// Finding the driver helper program: beside the application, in its resources, and in
// development builds in the build folders around the working folder and the executable.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/drivers/helper/helper_state.hpp"

namespace vokta::helper {

// Every place searched, in order; repeats kept, so a miss lists exactly what was tried.
std::vector<std::filesystem::path> helper_candidates(const std::filesystem::path& exe_folder,
                                                     const std::optional<std::filesystem::path>& cwd, bool development);

// The stored path, else the first candidate that exists (then stored); else why none was found.
std::expected<std::filesystem::path, std::string> resolve_helper_path(DriverHelperState& state);

}  // namespace vokta::helper
