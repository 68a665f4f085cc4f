#pragma once
// The devices present on the machine as the system's device-setup facility lists them (SetupAPI
// and the configuration manager on Windows): each device's hardware ids and node status. Linux
// has no such list; there it is simulated from a file (see linux/device_list.cpp) and reported
// unavailable without one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

struct DeviceNodeStatus {
    std::uint32_t flags = 0;    // DN_* bits
    std::uint32_t problem = 0;  // the problem number, 0 when none
};

inline constexpr std::uint32_t dn_has_problem = 0x400;

struct PresentDevice {
    // The hardware-id list as one text, the ids separated by spaces; nullopt when the device has
    // none or it could not be read.
    std::optional<std::string> hardware_ids{};
    // nullopt when the status could not be read.
    std::optional<DeviceNodeStatus> status{};
};

// Every present device of every class, or why the list could not be had.
Result<std::vector<PresentDevice>> present_devices();

}  // namespace vokta::platform
