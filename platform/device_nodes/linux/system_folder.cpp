// The simulated machine's system folder: Windows/System32 inside the machine folder.
#include "platform/device_nodes/system_folder.hpp"

#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"

namespace vokta::platform {

std::optional<std::filesystem::path> system_folder() {
    const auto folder = path_variable(*env(), simulated_windows_variable);
    if (!folder) return std::nullopt;
    return *folder / "Windows" / "System32";
}

}  // namespace vokta::platform
