#pragma once
// What the raw-coordinate test and the phone's arrival reports need of the rest of the
// application: the HID session that carries the taps, the serial link's description for the
// log, and the serial diagnostics that take the phone's arrival reports. The composition root
// fills it; tests hand in fakes.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vokta::cursor_link {

struct RawTestServices {
    std::function<bool()> hid_active;
    std::function<bool(std::string_view owner)> hid_owned_by;
    // One report through the running session's direct path; "session_not_running" without one.
    std::function<std::expected<void, std::string>(std::uint16_t hid_id, std::span<const std::uint8_t> report)>
        send_report;
    // The serial transport as one log line.
    std::function<std::string()> describe_transport;
    // The serial writer statistics line of a phase, when the serial link has one.
    std::function<std::optional<std::string>(std::string_view phase)> write_run_snapshot;
    // Takes a phone cursor arrival report; false when refused.
    std::function<bool(std::string_view report)> accept_arrival_report;
};

}  // namespace vokta::cursor_link
