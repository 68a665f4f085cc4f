#include "desktop/cursor_link/message_origin.hpp"

#include <cstdio>

namespace vokta::cursor_link {
namespace {

// The shortest form of RFC 5952: lower-case groups without leading zeros, the longest run of
// two or more zero groups (the first of equal runs) written "::".
std::string v6_text(const std::array<std::uint8_t, 16>& bytes) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    }
    std::size_t best_start = groups.size();
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < groups.size();) {
        std::size_t run = 0;
        while (i + run < groups.size() && groups[i + run] == 0) {
            ++run;
        }
        if (run > best_length) {
            best_start = i;
            best_length = run;
        }
        i += run == 0 ? 1 : run;
    }
    std::string out;
    char group[8];
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i == best_start) {
            out += "::";
            i += best_length - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':') {
            out += ':';
        }
        std::snprintf(group, sizeof group, "%x", groups[i]);
        out += group;
    }
    return out;
}

}  // namespace

LanAddress LanAddress::v4(std::array<std::uint8_t, 4> address, std::uint16_t port) {
    LanAddress out;
    std::copy(address.begin(), address.end(), out.bytes.begin());
    out.port = port;
    return out;
}

std::string LanAddress::text() const {
    if (family == Family::V6) {
        return "[" + v6_text(bytes) + "]:" + std::to_string(port);
    }
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]) + ":" + std::to_string(port);
}

bool operator==(const LanAddress& a, const LanAddress& b) {
    if (a.family != b.family || a.port != b.port) {
        return false;
    }
    if (a.family == LanAddress::Family::V4) {
        return std::equal(a.bytes.begin(), a.bytes.begin() + 4, b.bytes.begin());
    }
    return a.bytes == b.bytes && a.flow_info == b.flow_info && a.scope_id == b.scope_id;
}

bool same_origin(const MessageOrigin& a, const MessageOrigin& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* lan = std::get_if<LanOrigin>(&a)) {
        return lan->address == std::get<LanOrigin>(b).address;
    }
    return std::get<BridgeOrigin>(a).flag == std::get<BridgeOrigin>(b).flag;
}

std::string origin_log_text(const MessageOrigin& origin) {
    if (const auto* lan = std::get_if<LanOrigin>(&origin)) {
        return "lan(" + lan->address.text() + ")";
    }
    return std::get<BridgeOrigin>(origin).flag ? "usb(Esp32Usb)" : "usb(Lan)";
}

}  // namespace vokta::cursor_link
