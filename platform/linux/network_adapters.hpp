#pragma once
// The adapter list behind host_adapters(), assembled from a getifaddrs list, a sysfs net folder
// and the routing table text, for tests to hand each of them in.
#include <ifaddrs.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/network_adapters.hpp"

namespace vokta::platform::linux_backend {

std::vector<HostAdapter> assemble_host_adapters(const ifaddrs* list, const std::filesystem::path& sys_class_net,
                                                std::string_view route_table);

// The prefix length of a netmask: its leading one bits (a mask with a gap counts up to the gap).
std::uint8_t prefix_length_of(const Ipv4Address& netmask);

}  // namespace vokta::platform::linux_backend
