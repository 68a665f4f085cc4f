// When two origins are the same peer, and how an origin is named in log lines.
#include "desktop/cursor_link/message_origin.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta::cursor_link {
namespace {

LanAddress v6(std::array<std::uint8_t, 16> bytes, std::uint16_t port, std::uint32_t flow = 0, std::uint32_t scope = 0) {
    LanAddress out;
    out.family = LanAddress::Family::V6;
    out.bytes = bytes;
    out.port = port;
    out.flow_info = flow;
    out.scope_id = scope;
    return out;
}

struct SameCase {
    const char* label;
    MessageOrigin a;
    MessageOrigin b;
    bool same;
};

TEST(MessageOrigin, SamePeerByAddressOrBridgeFlag) {
    const std::array<std::uint8_t, 16> link_local{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    LanAddress v4_noise = LanAddress::v4({10, 0, 0, 2}, 8422);
    v4_noise.flow_info = 9;  // meaningless for V4
    v4_noise.bytes[8] = 0xff;
    const std::vector<SameCase> cases = {
        {"same V4", LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8422), nullptr},
         LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8422), nullptr}, true},
        {"V4 ignores V6 fields", LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8422), nullptr}, LanOrigin{v4_noise, nullptr},
         true},
        {"other V4 port", LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8422), nullptr},
         LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8423), nullptr}, false},
        {"other V4 address", LanOrigin{LanAddress::v4({10, 0, 0, 2}, 8422), nullptr},
         LanOrigin{LanAddress::v4({10, 0, 0, 3}, 8422), nullptr}, false},
        {"same V6", LanOrigin{v6(link_local, 1, 2, 3), nullptr}, LanOrigin{v6(link_local, 1, 2, 3), nullptr}, true},
        {"other V6 scope", LanOrigin{v6(link_local, 1, 2, 3), nullptr}, LanOrigin{v6(link_local, 1, 2, 4), nullptr},
         false},
        {"other V6 flow", LanOrigin{v6(link_local, 1, 2, 3), nullptr}, LanOrigin{v6(link_local, 1, 5, 3), nullptr},
         false},
        {"bridge, same flag", BridgeOrigin{nullptr, true}, BridgeOrigin{nullptr, true}, true},
        {"bridge, other flag", BridgeOrigin{nullptr, true}, BridgeOrigin{nullptr, false}, false},
        {"bridge and LAN", BridgeOrigin{nullptr, false}, LanOrigin{LanAddress::v4({0, 0, 0, 0}, 0), nullptr}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.label;
        EXPECT_EQ(same_origin(c.b, c.a), c.same) << c.label;
    }
}

TEST(MessageOrigin, NamesItselfForTheLog) {
    std::array<std::uint8_t, 16> loopback{};
    loopback[15] = 1;
    const std::array<std::uint8_t, 16> doc{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x2a};
    const std::array<std::uint8_t, 16> two_runs{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(origin_log_text(LanOrigin{LanAddress::v4({192, 168, 1, 20}, 8422), nullptr}), "lan(192.168.1.20:8422)");
    EXPECT_EQ(origin_log_text(LanOrigin{v6(loopback, 9), nullptr}), "lan([::1]:9)");
    EXPECT_EQ(origin_log_text(LanOrigin{v6({}, 9), nullptr}), "lan([::]:9)");
    EXPECT_EQ(origin_log_text(LanOrigin{v6(doc, 80), nullptr}), "lan([2001:db8::1:0:0:2a]:80)");
    EXPECT_EQ(origin_log_text(LanOrigin{v6(two_runs, 80), nullptr}), "lan([2001:db8:0:0:1::]:80)");
    EXPECT_EQ(origin_log_text(BridgeOrigin{nullptr, true}), "usb(Esp32Usb)");
    EXPECT_EQ(origin_log_text(BridgeOrigin{nullptr, false}), "usb(Lan)");
}

}  // namespace
}  // namespace vokta::cursor_link
