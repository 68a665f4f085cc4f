#pragma once
// The items of the HID session worker's inbox, and the report numbering every producer shares.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace vokta::hid_session {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint16_t keyboard_report_kind = 1;
inline constexpr std::uint16_t mouse_report_kind = 2;
inline constexpr std::uint16_t touch_report_kind = 3;

// The report forms by length.
inline constexpr std::size_t keyboard_report_size = 8;
inline constexpr std::size_t mouse_report_size = 5;
inline constexpr std::size_t pointer_report_size = 6;
inline constexpr std::size_t single_contact_size = 11;
inline constexpr std::size_t ten_contact_size = 50;
inline constexpr std::size_t contact_record_size = 5;  // one contact of the ten-contact form

// Only touch reports carry down, move or up; everything else is other.
enum class MoveClass : std::uint8_t { down = 0, move = 1, up = 2, other = 3 };

// The class of a report of `kind` against the contacts down before it (bit i: contact i);
// updates `mask` for touch reports.
MoveClass classify_touch(std::uint16_t kind, std::span<const std::uint8_t> report, std::uint16_t& mask);

namespace message {
struct Report {
    std::uint16_t kind = 0;
    MoveClass move_class = MoveClass::other;
    std::uint64_t seq = 0;
    Instant enqueued_at;
    std::vector<std::uint8_t> bytes;
};
struct MouseMotion {
    std::uint8_t buttons = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t wheel = 0;
    std::int64_t pan = 0;
    std::uint64_t seq = 0;
    Instant enqueued_at;
};
// A mouse report that supersedes the relative motion still queued.
struct MouseReset {
    std::uint64_t seq = 0;
    Instant enqueued_at;
    std::vector<std::uint8_t> bytes;
};
struct Stop {};
}  // namespace message

using WorkerMessage = std::variant<message::Report, message::MouseMotion, message::MouseReset, message::Stop>;

// The next number of the process-wide report sequence; the first report of the process gets 1.
std::uint64_t next_report_seq();

}  // namespace vokta::hid_session
