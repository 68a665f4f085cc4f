#pragma once
// The raw-coordinate test: a session shared with the phone under one calibration session id, in
// which identity taps at percent positions go straight through the running HID session while the
// phone reports where they land, everything logged into the merged session log. Its operations
// serve the web app's commands, the local control server and the self-test sweep.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::uint64_t kNoPointIndex = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint16_t kTouchHidId = 3;
inline constexpr std::string_view kSelfTestOwner = "mapping-self-test";

struct RawTestStatus {
    bool active = false;
    std::optional<std::string> session_id;
    std::optional<std::string> orientation;
    std::optional<std::string> log_path;

    friend bool operator==(const RawTestStatus&, const RawTestStatus&) = default;
};

// {"active","sessionId","orientation","logPath"}: the command result's order.
json::Value status_value(const RawTestStatus& status);
// The same members in alphabetical order, as the control replies write them.
json::Value status_value_sorted(const RawTestStatus& status);

using TouchReport = std::array<std::uint8_t, 11>;

struct TapEmit {
    TouchReport report_down{};
    double x_pct = 0;
    double y_pct = 0;
    std::uint64_t epoch = 0;
    std::uint64_t point_index = kNoPointIndex;
    std::uint64_t at_ms = 0;
    std::uint32_t x_logical = 0;
    std::uint32_t y_logical = 0;
    std::int32_t capture_display_id = 0;
    std::uint32_t ready_seq = 0;
};

// A percent of the surface as a logical coordinate 0..32767, halves rounded away from zero.
std::uint32_t logical_coordinate(double pct);
// The single-contact report: tip and contact count set when down.
TouchReport touch_report(bool down, std::uint32_t x, std::uint32_t y);
// The shortest decimal that reads back to the value, without ".0" on whole values: 50, 12.5.
std::string percent_text(double value);
// "[1, 0, 255, 63, ...]".
std::string report_text(const TouchReport& report);
bool is_orientation_word(std::string_view word);

// The display a test targets: the document's "targetDisplayId" when its "topologyKind" is
// "external_unknown" or "desktop" and the id fits 32 bits, else 0.
std::int32_t raw_test_display_id(const json::Value* document);

std::expected<RawTestStatus, std::string> raw_test_begin(CursorLink& link, bool self_test);
// Closes the session if there is one: END to the phone, the log ended, the HID session stopped;
// the END request's error when the phone did not acknowledge it.
std::expected<void, std::string> raw_test_end(CursorLink& link);
std::expected<TapEmit, std::string> raw_test_tap(CursorLink& link, double x_pct, double y_pct,
                                                 std::uint64_t point_index);
std::expected<void, std::string> raw_test_set_orientation(CursorLink& link, std::string_view target);
RawTestStatus raw_test_snapshot(CursorLinkState& state);

// Until the flag is set or 250 ms have passed; the flag's value.
bool pause_unless_flag(const std::atomic<bool>& flag);

}  // namespace vokta::cursor_link
