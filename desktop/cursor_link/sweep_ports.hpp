#pragma once
// What the mapping self-test sweep needs of its surroundings: its clock and waits, the raw
// test's operations towards the phone, the shell's events and the calibration log. The link's
// own ports reach the phone and the windows; tests hand in a scripted phone on a fake clock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"

namespace vokta::cursor_link {

struct SweepPorts {
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    const platform::WallClock* wall_clock = &platform::system_wall_clock();
    // The next record in the inbox, waiting until `deadline` on `clock`; none at the deadline,
    // or at once when the inbox is closed and empty.
    std::function<std::optional<CalRecord>(SweepInbox& inbox, Instant deadline)> receive;
    // Waits `span` unless the flag is set first (looked at at least every 10 ms); the flag.
    std::function<bool(const std::atomic<bool>& flag, std::chrono::milliseconds span)> pause;
    std::function<std::expected<void, std::string>(std::string_view word)> set_orientation;
    std::function<std::expected<TapEmit, std::string>(double x_pct, double y_pct, std::uint64_t point_index)> tap;
    // A numbered calibration request, acknowledged by the phone.
    std::function<std::expected<void, std::string>(std::string_view name, std::string_view detail)> cal_request;
    // Ends the raw-test session (and with it the HID session).
    std::function<void()> end_raw_test;
    // To all windows; failures are ignored.
    std::function<void(std::string_view event, std::string payload)> emit;
    std::function<void(std::string_view tag, std::string_view text)> log;
    std::string app_version;
};

// The ports of a running application: the link's clocks, the raw test's operations, the
// calibration requests and the shell's events.
SweepPorts link_sweep_ports(const std::shared_ptr<CursorLink>& link, AppHandle& app);

}  // namespace vokta::cursor_link
