#pragma once
// A device-node set held in memory: the nodes of a machine description, as one scan sees them.
// The simulated set of the Linux build is one; benchmarks and tests build their own.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_nodes/device_node_set.hpp"

namespace vokta::platform {

// From the scan numbered `from_scan` on (the first scan of a process is 1), the node's service
// reads `service` (none: the property is missing).
struct ServiceChange {
    std::uint32_t from_scan = 1;
    std::optional<std::string> service{};
};

struct ListedNode {
    // The walk fails at this node's index with this Win32 error instead of handing it out.
    std::optional<std::uint32_t> enum_error{};
    // In UTF-8; none when it cannot be read.
    std::optional<std::string> instance_id{};
    std::map<RegistryProperty, std::vector<std::uint8_t>> registry{};
    std::map<DeviceProperty, std::vector<std::uint8_t>> device{};
    std::optional<ServiceChange> service_change{};
};

// A text property as Windows stores it: UTF-16LE with its terminating NUL.
std::vector<std::uint8_t> stored_string(const std::string& utf8);
// A multi-string property: each string NUL-terminated, then one more NUL.
std::vector<std::uint8_t> stored_multi_string(const std::vector<std::string>& utf8);

class NodeList final : public DeviceNodeSet {
public:
    // The services of this scan (`scan_number`) are settled here, so every read lends stored bytes.
    NodeList(std::vector<ListedNode> nodes, std::uint32_t scan_number);

    std::expected<DeviceNode, std::uint32_t> node(std::uint32_t index) const override;
    std::optional<std::span<const std::uint8_t>> registry_property(DeviceNode node,
                                                                   RegistryProperty property) const override;
    std::optional<std::span<const std::uint8_t>> device_property(DeviceNode node,
                                                                 DeviceProperty property) const override;
    std::optional<std::size_t> instance_id(DeviceNode node, std::span<char16_t> buffer) const override;

private:
    std::vector<ListedNode> nodes_;
    std::vector<std::optional<std::u16string>> wide_ids_;  // each node's instance id as UTF-16
};

}  // namespace vokta::platform
