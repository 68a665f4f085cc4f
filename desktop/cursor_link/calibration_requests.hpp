#pragma once
// Numbered calibration requests to the phone, each sent until the phone acknowledges it on a
// fixed schedule of six waits (5.8 s in all), the phone diagnostics requests, and the one text
// send whose failure is reported to the caller.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::array<std::chrono::milliseconds, 6> kCalAttemptWaits{
    std::chrono::milliseconds(250),  std::chrono::milliseconds(400),  std::chrono::milliseconds(650),
    std::chrono::milliseconds(1000), std::chrono::milliseconds(1500), std::chrono::milliseconds(2000)};

// One text message to the origin. Bridge failures read "link timeout", "link closed" or
// "link io: " and the cause; LAN failures carry the socket error's text.
std::expected<void, std::string> send_text_checked(const MessageOrigin& origin, std::string_view text);

// "CAL <sid> <seq> <name>[ <detail>]".
std::string cal_request_text(std::string_view session_id, std::uint32_t seq, std::string_view name,
                             std::string_view detail);

// Sends the request and waits for its acknowledgement; the sequence number used, or "no_peer",
// "cal_not_active", "cal_aborted" (the session ended or was replaced meanwhile) or
// "app_timeout". Blocks for up to 5.8 s plus the sends.
std::expected<std::uint32_t, std::string> send_cal_request(CursorLink& link, std::string_view name,
                                                           std::string_view detail);

// "CDIAGREQ <name>[ <detail>] hz=<rate>" to the phone; "no_peer" or the send's failure. An empty
// detail is left out with its blank.
std::expected<void, std::string> request_phone_diagnostics(CursorLinkState& state, std::string_view name,
                                                           const std::optional<std::string>& detail);

}  // namespace vokta::cursor_link
