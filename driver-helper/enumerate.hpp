#pragma once
// The helper's view of the USB hardware: one scan of the present device nodes into
// DeviceInterface records with their dossiers, the lookup of one node by instance id, and the
// elevation test.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver-helper/device_interface.hpp"
#include "driver-helper/helper_error.hpp"
#include "platform/device_nodes/device_node_set.hpp"

namespace vokta::driver_helper {

using NodeSetOpener =
    std::function<std::expected<std::unique_ptr<platform::DeviceNodeSet>, platform::DeviceSetupError>()>;

namespace enumerate {

// The records of the present USB nodes that pass the filters, in walk order. The filters are
// compared as text, ignoring ASCII case; an unfiltered scan lists only interfaces of composite
// devices.
HelperResult<std::vector<DeviceInterface>> enumerate_interfaces(const std::vector<std::string>& vid_filters,
                                                                const std::vector<std::string>& pid_filters,
                                                                const NodeSetOpener& open);
HelperResult<std::vector<DeviceInterface>> enumerate_interfaces(const std::vector<std::string>& vid_filters,
                                                                const std::vector<std::string>& pid_filters);

// The same scan over a set already open.
std::vector<DeviceInterface> scan_nodes(const platform::DeviceNodeSet& set, const std::vector<std::string>& vid_filters,
                                        const std::vector<std::string>& pid_filters);

// The present node whose instance id equals `instance_id` ignoring ASCII case, or "not_found".
HelperResult<DeviceInterface> find_by_instance_id(std::string_view instance_id, const NodeSetOpener& open);
HelperResult<DeviceInterface> find_by_instance_id(std::string_view instance_id);

// UTF-16 units up to the first NUL or `count`; unpaired surrogates become U+FFFD.
std::string wide_to_string(const char16_t* units, std::size_t count);

// Borrowed from the set until its next property read.
std::optional<std::span<const std::uint8_t>> read_registry_bytes(const platform::DeviceNodeSet& set,
                                                                 platform::DeviceNode node,
                                                                 platform::RegistryProperty property);
// None when missing or empty.
std::optional<std::string> read_registry_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                platform::RegistryProperty property);
// Empty when missing; ends at the first empty string.
std::vector<std::string> read_registry_multi_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                    platform::RegistryProperty property);
std::optional<std::string> read_device_property_string(const platform::DeviceNodeSet& set, platform::DeviceNode node,
                                                       platform::DeviceProperty property);

}  // namespace enumerate

// Whether this process runs elevated; false whenever that cannot be told.
bool is_elevated();

}  // namespace vokta::driver_helper
