// Linux has no elevated tokens. This simulates them from the machine folder's elevation.json
// (machine_folder.hpp): a process runs elevated when its program's file name is listed there.
#include <algorithm>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/device_nodes/process_elevation.hpp"
#include "platform/environment.hpp"
#include "platform/installed_file.hpp"
#include "platform/known_folders.hpp"

namespace vokta::platform {

bool process_is_elevated() {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) return false;
    const auto content = read_file(*folder / elevation_file);
    if (!content) return false;
    const auto programs = parse_elevated_programs(*content);
    const auto exe = current_exe();
    if (!programs || !exe) return false;
    return std::ranges::find(*programs, exe->filename().string()) != programs->end();
}

}  // namespace vokta::platform
