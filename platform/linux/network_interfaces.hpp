#pragma once
// The selection behind ipv4_interfaces(), over a getifaddrs list, for tests to hand lists in.
#include <ifaddrs.h>

#include <optional>
#include <vector>

#include "platform/network_interfaces.hpp"

namespace vokta::platform::linux_backend {

// The IPv4 address of a socket address; none for null or another family.
std::optional<Ipv4Address> ipv4_of(const sockaddr* address);

std::vector<NetworkInterface> select_ipv4_interfaces(const ifaddrs* list);

}  // namespace vokta::platform::linux_backend
