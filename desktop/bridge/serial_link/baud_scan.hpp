#pragma once
// When the bridge gives no handshake, the baud scan gathers why: it opens the port at each of
// four speeds, writes one PING, listens for 900 ms and tells what came back. The caller has
// claimed the port and released the link's hold on it; the scan has the port to itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::serial_link {

inline constexpr std::array<std::uint32_t, 4> scan_bauds{115200, 230400, 460800, 921600};
inline constexpr std::chrono::milliseconds scan_listen_time{900};
inline constexpr std::chrono::milliseconds scan_read_timeout{50};
inline constexpr std::size_t scan_head_limit = 32;
inline constexpr std::size_t scan_sample_limit = 8;

struct BaudProbe {
    std::uint32_t baud = 0;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    // Lines the bridge's reply grammar reads as one of its replies.
    std::uint64_t firmware_lines = 0;
    std::string head_hex;
    std::string head_ascii;
    // Up to eight distinct lines, trimmed and quoted, in the order first seen.
    std::vector<std::string> sample;
    // Why the port would not open, or the first read error.
    std::optional<std::string> error;
    // Whether the port opened at this speed (an error may still be a read error).
    bool opened = false;
};

BaudProbe probe_baud(const LinkEnvironment& environment, std::string_view port, std::uint32_t baud);

// One probe per speed of scan_bauds, in that order; never fails as a whole.
std::vector<BaudProbe> baud_scan(const LinkEnvironment& environment, std::string_view port);

}  // namespace vokta::serial_link
