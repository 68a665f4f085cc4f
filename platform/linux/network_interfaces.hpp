#pragma once
// The selection behind ipv4_interfaces(), over a getifaddrs list, for tests to hand lists in.
#include <ifaddrs.h>

#include <vector>

#include "platform/network_interfaces.hpp"

namespace vokta::platform::linux_backend {

std::vector<NetworkInterface> select_ipv4_interfaces(const ifaddrs* list);

}  // namespace vokta::platform::linux_backend
