#pragma once
// The machine's network adapters with their IPv4 addresses, as the adapter query of Windows
// reports them: the adapter's name and descriptions, its interface type (IANA ifType), its IPv4
// route metric, whether it is up and whether it has a gateway. Linux maps its own interfaces
// onto these fields (linux/network_adapters.cpp says how).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.hpp"
#include "platform/network_interfaces.hpp"

namespace vokta::platform {

struct AdapterAddress {
    Ipv4Address address;
    std::uint8_t prefix_length = 0;

    friend bool operator==(const AdapterAddress&, const AdapterAddress&) = default;
};

struct HostAdapter {
    std::string adapter_name;   // the adapter's stable identifier
    std::string friendly_name;  // the name the user sees
    std::string description;    // what the adapter is (its driver, its kind)
    std::vector<AdapterAddress> ipv4;
    std::uint32_t if_type = 1;  // IANA interface type: 6 Ethernet, 71 Wi-Fi, 24 loopback, ...
    std::uint32_t ipv4_metric = 0;
    bool up = false;
    bool has_gateway = false;

    friend bool operator==(const HostAdapter&, const HostAdapter&) = default;
};

// In the order the OS lists them; fails only when the OS cannot list adapters at all.
Result<std::vector<HostAdapter>> host_adapters();

}  // namespace vokta::platform
