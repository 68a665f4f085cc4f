// How Linux interfaces map onto adapters: addresses and prefixes from getifaddrs, types and
// descriptions from sysfs, gateways and metrics from the routing table.
#include "platform/linux/network_adapters.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "platform/linux/route_table.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform::linux_backend {
namespace {

class IfList {
public:
    IfList& add(const char* name, unsigned flags, const char* address = nullptr, const char* netmask = nullptr) {
        ifaddrs& node = nodes_.emplace_back();
        node.ifa_name = const_cast<char*>(name);
        node.ifa_flags = flags;
        node.ifa_addr = address ? in(address) : nullptr;
        node.ifa_netmask = netmask ? in(netmask) : nullptr;
        if (nodes_.size() > 1) nodes_[nodes_.size() - 2].ifa_next = &node;
        return *this;
    }
    const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    sockaddr* in(const char* text) {
        sockaddr_in& four = four_.emplace_back();
        four.sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &four.sin_addr);
        return reinterpret_cast<sockaddr*>(&four);
    }
    std::deque<ifaddrs> nodes_;
    std::deque<sockaddr_in> four_;
};

void put(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << content;
}

constexpr unsigned kRunning = IFF_UP | IFF_RUNNING;

TEST(HostAdapters, MapInterfacesOntoAdapterFields) {
    ScratchFolder sys;
    put(sys.path() / "eth0" / "type", "1\n");
    put(sys.path() / "wlan0" / "type", "1\n");
    put(sys.path() / "wlan0" / "uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\n");
    put(sys.path() / "lo" / "type", "772\n");
    put(sys.path() / "wg0" / "type", "65534\n");
    put(sys.path() / "wg0" / "uevent", "DEVTYPE=wireguard\n");
    put(sys.path() / "ppp0" / "type", "512\n");
    std::filesystem::create_directories(sys.path() / "eth0" / "device");
    std::filesystem::create_directory_symlink("../../bus/pci/drivers/e1000e",
                                              sys.path() / "eth0" / "device" / "driver");

    IfList list;
    list.add("lo", kRunning | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0")
        .add("eth0", kRunning)
        .add("eth0", kRunning, "192.168.1.20", "255.255.255.0")
        .add("eth0", kRunning, "10.1.0.5", "255.255.0.0")
        .add("wlan0", IFF_UP, "192.168.50.7", "255.255.255.0")
        .add("wg0", kRunning, "10.8.0.2", "255.255.255.255")
        .add("ppp0", kRunning, "100.64.0.1", "0.0.0.0")
        .add("veth9", kRunning, "172.30.0.1", "255.255.255.252");
    const std::string routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t0032A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
        "wlan0\t00000000\t0132A8C0\t0002\t0\t0\t50\t00000000\t0\t0\t0\n"
        "wg0 garbage line\n";
    const auto adapters = assemble_host_adapters(list.head(), sys.path(), routes);

    ASSERT_EQ(adapters.size(), 6U);
    const auto address = [](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t prefix) {
        return AdapterAddress{Ipv4Address{{a, b, c, d}}, prefix};
    };
    EXPECT_EQ(adapters[0], (HostAdapter{"lo", "lo", "", {address(127, 0, 0, 1, 8)}, 24, 0, true, false}));
    EXPECT_EQ(
        adapters[1],
        (HostAdapter{
            "eth0", "eth0", "e1000e", {address(192, 168, 1, 20, 24), address(10, 1, 0, 5, 16)}, 6, 100, true, true}));
    // Not running; its only gateway route is not up, and its metric is its smallest route's.
    EXPECT_EQ(adapters[2],
              (HostAdapter{"wlan0", "wlan0", "wlan", {address(192, 168, 50, 7, 24)}, 71, 600, false, false}));
    EXPECT_EQ(adapters[3], (HostAdapter{"wg0", "wg0", "wireguard", {address(10, 8, 0, 2, 32)}, 131, 0, true, false}));
    EXPECT_EQ(adapters[4], (HostAdapter{"ppp0", "ppp0", "", {address(100, 64, 0, 1, 0)}, 23, 0, true, false}));
    // No sysfs folder: type unknown.
    EXPECT_EQ(adapters[5], (HostAdapter{"veth9", "veth9", "", {address(172, 30, 0, 1, 30)}, 1, 0, true, false}));
}

TEST(HostAdapters, PrefixLengthCountsLeadingOnes) {
    const std::pair<Ipv4Address, std::uint8_t> cases[] = {
        {{{0, 0, 0, 0}}, 0}, {{{255, 255, 255, 255}}, 32}, {{{255, 255, 254, 0}}, 23}, {{{255, 0, 255, 0}}, 8}};
    for (const auto& [mask, length] : cases) EXPECT_EQ(prefix_length_of(mask), length) << mask.text();
}

TEST(RouteTable, SkipsTheHeaderAndLinesThatAreNoRoute) {
    const auto routes = parse_route_table(
        "Iface Destination Gateway Flags RefCnt Use Metric Mask\n"
        "eth0 00000000 0101A8C0 0003 0 0 100 00000000 0 0 0\n"
        "eth0 00000000 0101A8C0 0003 0 0 -1 00000000\n"
        "eth0 0000000G 0101A8C0 0003 0 0 1 00000000\n"
        "short 1 2 3\n"
        "\n"
        "tun0 0000080A 00000000 0001 0 0 4294967295 0000FFFF");
    EXPECT_EQ(routes, (std::vector<RouteEntry>{{"eth0", 0, 0x0101A8C0, 3, 100, 0},
                                               {"tun0", 0x0000080A, 0, 1, 4294967295U, 0x0000FFFF}}));
}

}  // namespace
}  // namespace vokta::platform::linux_backend
