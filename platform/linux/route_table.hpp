#pragma once
// The kernel's IPv4 routing table as /proc/net/route shows it: a header line, then one route a
// line in tab- or blank-separated columns (Iface, Destination, Gateway, Flags, RefCnt, Use,
// Metric, Mask, ...), addresses and flags in hexadecimal.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::linux_backend {

inline constexpr std::uint32_t route_flag_up = 0x1;
inline constexpr std::uint32_t route_flag_gateway = 0x2;

struct RouteEntry {
    std::string interface_name;
    std::uint32_t destination = 0;  // as the kernel prints it (network order read as a number)
    std::uint32_t gateway = 0;
    std::uint32_t flags = 0;
    std::uint32_t metric = 0;
    std::uint32_t mask = 0;

    friend bool operator==(const RouteEntry&, const RouteEntry&) = default;
};

// The routes of the table text; a line that does not read as a route is skipped.
std::vector<RouteEntry> parse_route_table(std::string_view text);

// What the routes say of one interface: whether one of its routes goes through a gateway, and
// its metric (that of its default route, else the smallest of its routes, else 0).
struct InterfaceRouting {
    bool has_gateway = false;
    std::uint32_t metric = 0;
};
InterfaceRouting interface_routing(const std::vector<RouteEntry>& routes, std::string_view interface_name);

}  // namespace vokta::platform::linux_backend
