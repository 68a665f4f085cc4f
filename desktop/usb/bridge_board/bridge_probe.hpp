#pragma once
// The bridge probe: pings the board on a port and tells the web app what it is (protocol, name,
// version, profile, HID state). When the board gives no handshake, the log gets the reason as
// far as it can be found: the port census, what came in, and a baud scan with its verdict.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/usb/bridge_board/serial_ports.hpp"
#include "desktop/usb/bridge_board/bridge_records.hpp"
#include "desktop/bridge/serial_link/baud_scan.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"

namespace vokta::bridge_board {

// How long the probe waits for the app-link acknowledgement of a bridge it just identified.
inline constexpr std::chrono::milliseconds probe_applink_wait{1500};

// The probe's answer for a bridge's handshake answers.
bridge_board::BridgeProbeStatus probe_status_of(const serial_link::BridgePeerStatus& peer);

// What a baud scan says about a board that gave no handshake: the log text, the speed it names
// when it names one, and the link's own speed when the verdict compares the two.
struct ScanVerdict {
    std::string_view text;
    std::optional<std::uint32_t> board_baud;
    std::optional<std::uint32_t> configured_baud;
    friend bool operator==(const ScanVerdict&, const ScanVerdict&) = default;
};

// The first of six rules that applies, from "the port would not open" to "silent at every baud".
ScanVerdict baud_scan_verdict(std::span<const serial_link::BaudProbe> probes);

// Opens (or reuses) the bridge link on the port and pings it for up to `handshake_wait`. Errors
// are the link's open errors. Without a handshake the answer is "no_handshake", after the census
// (from `ports`) and, unless somebody holds the port's claim, a baud scan and its verdict.
std::expected<bridge_board::BridgeProbeStatus, std::string> probe_bridge(
    serial_link::BridgeLinkRegistry& registry, std::string_view port, std::chrono::seconds handshake_wait,
    const SerialPortEnumerator& ports = system_serial_ports());

}  // namespace vokta::bridge_board
