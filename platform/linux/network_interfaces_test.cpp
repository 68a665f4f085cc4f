// Which getifaddrs entries become interfaces, and what the live list of this machine holds.
#include "platform/linux/network_interfaces.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace vokta::platform::linux_backend {
namespace {

// Owns the nodes and socket addresses of a hand-made getifaddrs list.
class FakeList {
public:
    FakeList& add(const char* name, unsigned flags, const char* address, const char* netmask,
                  const char* broadcast = nullptr, sa_family_t family = AF_INET) {
        ifaddrs& node = nodes_.emplace_back();
        node.ifa_name = const_cast<char*>(name);
        node.ifa_flags = flags;
        node.ifa_addr = address != nullptr ? in(address, family) : nullptr;
        node.ifa_netmask = netmask != nullptr ? in(netmask, family) : nullptr;
        node.ifa_broadaddr = broadcast != nullptr ? in(broadcast, family) : nullptr;
        if (nodes_.size() > 1) {
            nodes_[nodes_.size() - 2].ifa_next = &node;
        }
        return *this;
    }

    [[nodiscard]] const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    sockaddr* in(const char* text, sa_family_t family) {
        if (family == AF_INET6) {
            sockaddr_in6& six = six_.emplace_back();
            six.sin6_family = AF_INET6;
            return reinterpret_cast<sockaddr*>(&six);
        }
        sockaddr_in& four = four_.emplace_back();
        four.sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &four.sin_addr);
        return reinterpret_cast<sockaddr*>(&four);
    }

    std::deque<ifaddrs> nodes_;
    std::deque<sockaddr_in> four_;
    std::deque<sockaddr_in6> six_;
};

Ipv4Address ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return Ipv4Address{{a, b, c, d}}; }

TEST(NetworkInterfaces, KeepsOnlyUpNonLoopbackIpv4Addresses) {
    constexpr unsigned up = IFF_UP | IFF_BROADCAST;
    FakeList list;
    list.add("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0")
        .add("eth0", up, "192.168.1.20", "255.255.255.0", "192.168.1.255")
        .add("eth0", up, nullptr, nullptr, nullptr, AF_INET6)
        .add("eth0", up, "::1", "::", nullptr, AF_INET6)
        .add("wlan0", IFF_BROADCAST, "10.0.0.5", "255.0.0.0", "10.255.255.255")
        .add("tun0", IFF_UP | IFF_POINTOPOINT, "10.8.0.2", "255.255.255.255", "10.8.0.1")
        .add("eth1", up, "172.16.4.1", nullptr, nullptr)
        .add("eth0", up, "192.168.7.3", "255.255.0.0", "192.168.255.255");

    const std::vector<NetworkInterface> expected = {
        {"eth0", ip(192, 168, 1, 20), ip(255, 255, 255, 0), ip(192, 168, 1, 255)},
        {"tun0", ip(10, 8, 0, 2), ip(255, 255, 255, 255), std::nullopt},
        {"eth1", ip(172, 16, 4, 1), ip(0, 0, 0, 0), std::nullopt},
        {"eth0", ip(192, 168, 7, 3), ip(255, 255, 0, 0), ip(192, 168, 255, 255)},
    };
    EXPECT_EQ(select_ipv4_interfaces(list.head()), expected);
    EXPECT_TRUE(select_ipv4_interfaces(nullptr).empty());
}

TEST(NetworkInterfaces, WritesAddressesInDottedDecimal) {
    EXPECT_EQ(ip(192, 168, 1, 20).text(), "192.168.1.20");
    EXPECT_EQ(ip(0, 0, 0, 0).text(), "0.0.0.0");
    EXPECT_EQ(ip(255, 255, 255, 255).text(), "255.255.255.255");
}

TEST(NetworkInterfaces, LiveListHoldsNoLoopbackAddress) {
    const auto live = ipv4_interfaces();
    ASSERT_TRUE(live) << live.error().text;
    for (const auto& item : *live) {
        EXPECT_NE(item.address.octets[0], 127) << item.name;
        EXPECT_FALSE(item.name.empty());
    }
}

}  // namespace
}  // namespace vokta::platform::linux_backend
