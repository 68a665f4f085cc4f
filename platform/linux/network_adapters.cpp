// Linux has no adapter query of its own; an adapter is one interface of getifaddrs, named by its
// interface name (which serves as its identifier and friendly name alike), described by its
// driver and the kernel's device type, typed from sysfs (ARPHRD values mapped onto IANA types,
// a wireless interface as Wi-Fi), up when the kernel reports it up and running, and routed as
// /proc/net/route says.
#include "platform/linux/network_adapters.hpp"

#include <net/if.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/linux/network_interfaces.hpp"
#include "platform/linux/route_table.hpp"
#include "platform/linux/sysfs_attribute.hpp"

namespace vokta::platform::linux_backend {
namespace {

constexpr std::uint32_t iana_other = 1;
constexpr std::uint32_t iana_ethernet = 6;
constexpr std::uint32_t iana_ppp = 23;
constexpr std::uint32_t iana_loopback = 24;
constexpr std::uint32_t iana_wifi = 71;
constexpr std::uint32_t iana_tunnel = 131;

// The DEVTYPE line of the interface's uevent file ("wlan", "bridge", "wireguard", ...).
std::string device_type(const std::filesystem::path& folder) {
    const auto uevent = read_sysfs_attribute(folder / "uevent");
    if (!uevent) return {};
    std::string_view rest = *uevent;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("DEVTYPE=")) return std::string(line.substr(8));
    }
    return {};
}

std::string driver_name(const std::filesystem::path& folder) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(folder / "device" / "driver", error);
    return error ? std::string() : target.filename().string();
}

std::uint32_t iana_type(const std::filesystem::path& folder, std::string_view devtype) {
    const auto arp = read_sysfs_attribute(folder / "type");
    std::error_code error;
    const bool wireless = devtype == "wlan" || std::filesystem::exists(folder / "wireless", error) ||
                          std::filesystem::exists(folder / "phy80211", error);
    if (!arp) return iana_other;
    if (*arp == "1") return wireless ? iana_wifi : iana_ethernet;
    if (*arp == "772") return iana_loopback;
    if (*arp == "512") return iana_ppp;
    // ARPHRD_NONE (tun, wireguard), IPIP, IPv6-in-IPv4, SIT and GRE tunnels.
    if (*arp == "65534" || *arp == "768" || *arp == "769" || *arp == "776" || *arp == "778") return iana_tunnel;
    return iana_other;
}

HostAdapter& adapter_named(std::vector<HostAdapter>& adapters, std::string_view name) {
    const auto found = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const HostAdapter& adapter) { return adapter.adapter_name == name; });
    if (found != adapters.end()) return *found;
    HostAdapter& added = adapters.emplace_back();
    added.adapter_name = std::string(name);
    added.friendly_name = std::string(name);
    return added;
}

}  // namespace

std::uint8_t prefix_length_of(const Ipv4Address& netmask) {
    std::uint8_t length = 0;
    for (const std::uint8_t octet : netmask.octets) {
        for (int bit = 7; bit >= 0; --bit) {
            if ((octet & (1U << bit)) == 0) return length;
            ++length;
        }
    }
    return length;
}

std::vector<HostAdapter> assemble_host_adapters(const ifaddrs* list, const std::filesystem::path& sys_class_net,
                                                std::string_view route_table) {
    std::vector<HostAdapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        HostAdapter& adapter = adapter_named(adapters, entry->ifa_name);
        const bool running = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        adapter.up = adapter.up || running;
        if (const auto address = ipv4_of(entry->ifa_addr)) {
            const auto mask = ipv4_of(entry->ifa_netmask).value_or(Ipv4Address{});
            adapter.ipv4.push_back(AdapterAddress{*address, prefix_length_of(mask)});
        }
    }
    const auto routes = parse_route_table(route_table);
    for (HostAdapter& adapter : adapters) {
        const auto folder = sys_class_net / adapter.adapter_name;
        const std::string devtype = device_type(folder);
        const std::string driver = driver_name(folder);
        adapter.description = driver.empty() || devtype.empty() ? driver + devtype : driver + " " + devtype;
        adapter.if_type = iana_type(folder, devtype);
        const auto routing = interface_routing(routes, adapter.adapter_name);
        adapter.has_gateway = routing.has_gateway;
        adapter.ipv4_metric = routing.metric;
    }
    return adapters;
}

}  // namespace vokta::platform::linux_backend

namespace vokta::platform {

Result<std::vector<HostAdapter>> host_adapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::unexpected(last_os_error());
    // Without a readable routing table no adapter has a gateway; the adapters are listed anyway.
    const auto routes = read_file("/proc/net/route");
    auto out = linux_backend::assemble_host_adapters(list, "/sys/class/net", routes ? *routes : std::string());
    ::freeifaddrs(list);
    return out;
}

}  // namespace vokta::platform
