#pragma once
// The link's operations built on its writer and its line subscribers: an app-link payload to the
// phone app, an iOS HID report whose delivery is checked, arming the bridge's app-link mode, and
// a ping for a fresh handshake. All run on the caller's thread and may run at once; each command
// waiter sees every line and picks its own answer by the text.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"

namespace vokta::serial_link {

// How long an iOS report may take to leave the port before the HID session's iOS output counts
// as lost.
inline constexpr std::chrono::seconds ios_write_wait{1};
inline constexpr std::string_view ios_write_incomplete_prefix = "iOS serial write did not complete: ";

// A HID report in its downlink envelope; a report the envelope cannot carry is invalid_input.
std::expected<std::vector<std::uint8_t>, WriteError> hid_report_envelope(std::uint16_t kind,
                                                                         std::span<const std::uint8_t> report);

// Sends the payload in a downlink envelope. A cursor frame to a bridge that knows the cursor kind
// goes in the cursor class and returns once queued (`stamp`: when its sample was taken;
// `latest_wins` only with a stamp); anything else goes in the reliable class and returns once
// written. Over 255 bytes: invalid_input, nothing sent.
WriteResult write_downlink(SerialLink& link, std::span<const std::uint8_t> payload, std::optional<std::uint64_t> stamp,
                           bool latest_wins);

// Sends one iOS HID report made for `session_epoch` and waits up to 1 s for it to be written.
// When it was not, `failed` is set: from then on only release-all reports of that HID session
// get through.
WriteResult write_ios_report(SerialLink& link, std::uint16_t kind, std::span<const std::uint8_t> report,
                             std::uint64_t session_epoch, const std::shared_ptr<std::atomic<bool>>& failed,
                             std::optional<TraceContext> trace);

// Asks the bridge for app-link mode and waits up to `timeout` for its acknowledgement; true once
// acknowledged. A bridge whose handshake announced no app-link support is not asked.
bool arm_applink(SerialLink& link, std::chrono::steady_clock::duration timeout);

// Pings until the bridge answered with a handshake and its HID state, PING again every 750 ms
// while it says nothing. At the deadline a handshake without HID state is still returned.
std::optional<BridgePeerStatus> ping(SerialLink& link, std::chrono::steady_clock::duration timeout);

}  // namespace vokta::serial_link
