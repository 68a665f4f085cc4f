#include "platform/linux/network_interfaces.hpp"

#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace vokta::platform {

std::string Ipv4Address::text() const {
    std::string out;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i != 0) {
            out += '.';
        }
        out += std::to_string(octets[i]);
    }
    return out;
}

namespace linux_backend {

std::optional<Ipv4Address> ipv4_of(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return std::nullopt;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    Ipv4Address out;
    std::memcpy(out.octets.data(), &in.sin_addr.s_addr, out.octets.size());
    return out;
}

std::vector<NetworkInterface> select_ipv4_interfaces(const ifaddrs* list) {
    std::vector<NetworkInterface> out;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const auto address = ipv4_of(entry->ifa_addr);
        if (!address || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        NetworkInterface item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.address = *address;
        item.netmask = ipv4_of(entry->ifa_netmask).value_or(Ipv4Address{});
        if ((entry->ifa_flags & IFF_BROADCAST) != 0) {
            item.broadcast = ipv4_of(entry->ifa_broadaddr);
        }
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace linux_backend

Result<std::vector<NetworkInterface>> ipv4_interfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::unexpected(last_os_error());
    }
    auto out = linux_backend::select_ipv4_interfaces(list);
    ::freeifaddrs(list);
    return out;
}

}  // namespace vokta::platform
