#pragma once
// The simulated Windows machine of the Linux build: plain files in the folder this variable
// names. Without the variable the device-node set and the elevation test report unavailable.
//
// device_nodes.json: {"open_error"?: {"hresult": "0x80070005", "message"?: text},
//                     "nodes"?: [node, ...]}
//   node: {"instance_id"?: text, "registry"?: {"SPDRP_HARDWAREID": value, ...},
//          "device"?: {"DEVPKEY_Device_DriverInfPath": value, ...},
//          "service_from_scan"?: {"scan": n, "service"?: text}, "enum_error"?: win32 code}
//   value: text (stored as a string), array of texts (a multi-string) or {"hex": "…"} (raw bytes).
// elevation.json: {"elevated": [program file name, ...]}, the programs that run elevated.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_nodes/device_node_set.hpp"
#include "platform/device_nodes/node_list.hpp"

namespace vokta::platform {

inline constexpr std::string_view simulated_windows_variable = "VOKTA_SIMULATED_WINDOWS";
inline constexpr std::string_view device_nodes_file = "device_nodes.json";
inline constexpr std::string_view elevation_file = "elevation.json";

struct MachineNodes {
    std::optional<DeviceSetupError> open_error{};
    std::vector<ListedNode> nodes{};
};

// The content of device_nodes.json, or why it does not read.
std::expected<MachineNodes, std::string> parse_machine_nodes(std::string_view text);

// "0x" and eight hexadecimal digits, as the machine files write an HRESULT.
std::optional<std::uint32_t> parse_hresult_text(std::string_view text);

// The program names of elevation.json, or why it does not read.
std::expected<std::vector<std::string>, std::string> parse_elevated_programs(std::string_view text);

}  // namespace vokta::platform
