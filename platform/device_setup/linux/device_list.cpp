// Linux has no Windows device-setup facility. This simulates its device list from
// $VOKTA_SIM_SETUP_DIR/devices.json, an array of {"hardwareIds": text or null, "status":
// {"flags", "problem"} or null}; without the variable the list is unavailable.
#include "platform/device_setup/device_list.hpp"

#include "common/json/decode.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/device_setup/setup_folder.hpp"
#include "platform/installed_file.hpp"

template <>
struct vokta::json::Record<vokta::platform::DeviceNodeStatus> {
    using T = vokta::platform::DeviceNodeStatus;
    static constexpr std::string_view name = "DeviceNodeStatus";
    static constexpr auto fields = std::tuple{field("flags", &T::flags), field("problem", &T::problem)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<vokta::platform::PresentDevice> {
    using T = vokta::platform::PresentDevice;
    static constexpr std::string_view name = "PresentDevice";
    static constexpr auto fields = std::tuple{field("hardwareIds", &T::hardware_ids), field("status", &T::status)};
    static constexpr bool deny_unknown_fields = true;
};

namespace vokta::platform {

Result<std::vector<PresentDevice>> present_devices() {
    const auto folder = path_variable(*env(), simulated_setup_dir_variable);
    if (!folder) {
        return std::unexpected(Error{0, "the device list is not available on this system"});
    }
    const auto content = read_file(*folder / "devices.json");
    if (!content) {
        return std::unexpected(content.error());
    }
    auto devices = json::decode_text<std::vector<PresentDevice>>(*content);
    if (!devices) {
        return std::unexpected(Error{0, "simulated device list: " + devices.error().to_string()});
    }
    return std::move(*devices);
}

}  // namespace vokta::platform
