#pragma once
// The machine's IPv4 network interfaces that could carry LAN traffic: those that are up and are
// not loopback, one entry per IPv4 address (an interface with two addresses gives two entries).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};  // in network order: 192.168.1.20 is {192, 168, 1, 20}

    // Dotted decimal, "192.168.1.20".
    [[nodiscard]] std::string text() const;

    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

struct NetworkInterface {
    std::string name;  // the OS's interface name ("eth0", "wlp2s0")
    Ipv4Address address;
    Ipv4Address netmask;
    std::optional<Ipv4Address> broadcast;  // none on point-to-point links

    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// In the order the OS lists them; fails only when the OS cannot list interfaces at all.
Result<std::vector<NetworkInterface>> ipv4_interfaces();

}  // namespace vokta::platform
