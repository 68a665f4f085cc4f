#pragma once
// What left the desktop for the phone: the HID session's reports by kind and the cursor packets,
// as totals for the process and as rates over the latest window of at least 250 ms.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"

namespace vokta::serial_diag {

// Reports the HID session sent, one count per report; never reset.
struct EgressCounters {
    std::atomic<std::uint64_t> touch_move{0};
    std::atomic<std::uint64_t> touch_edge{0};  // contacts going down or up
    std::atomic<std::uint64_t> mouse{0};
    std::atomic<std::uint64_t> keyboard{0};
    std::atomic<std::uint64_t> pen{0};
};

EgressCounters& egress_counters();

// The seven totals the rates follow: the HID reports and, from the census, the cursor packets
// written and those folded in the bridge's outbox.
struct EgressTotals {
    std::uint64_t touch_move = 0;
    std::uint64_t touch_edge = 0;
    std::uint64_t mouse = 0;
    std::uint64_t keyboard = 0;
    std::uint64_t pen = 0;
    std::uint64_t cursor = 0;
    std::uint64_t cursor_folded_outbox = 0;
    friend bool operator==(const EgressTotals&, const EgressTotals&) = default;
};

EgressTotals egress_totals(const EgressCounters& counters, const CursorCensusCounters& census);
// What each total gained since `baseline`; 0 for one below it.
EgressTotals egress_increase(const EgressTotals& now, const EgressTotals& baseline);

// Rates per second with one decimal, and the totals as they stood at the reading.
struct EgressRates {
    double touch_move_hz = 0;
    double touch_edge_hz = 0;
    double mouse_hz = 0;
    double keyboard_hz = 0;
    double pen_hz = 0;
    double cursor_hz = 0;
    double cursor_dropped_hz = 0;  // cursor packets folded in the outbox
    std::uint64_t touch_move_total = 0;
    std::uint64_t touch_edge_total = 0;
    std::uint64_t mouse_total = 0;
    std::uint64_t keyboard_total = 0;
    std::uint64_t pen_total = 0;
    std::uint64_t cursor_total = 0;
    std::uint64_t cursor_folded_outbox_total = 0;

    [[nodiscard]] EgressTotals totals() const;
    void set_totals(const EgressTotals& totals);
    friend bool operator==(const EgressRates&, const EgressRates&) = default;
};

inline constexpr std::chrono::milliseconds egress_rate_window{250};

// The rates' baseline: the first reading only sets it; a reading at least 250 ms after it
// computes new rates and becomes the baseline; readings in between return the last rates.
class EgressMeter {
public:
    EgressRates read(const EgressTotals& totals, SteadyTime now);

private:
    std::mutex mutex_;
    std::optional<SteadyTime> at_;
    EgressTotals baseline_;
    std::array<double, 7> rates_{};
};

EgressMeter& egress_meter();

// The process's counters through its meter, at the system's monotonic time.
EgressRates window_counters();

}  // namespace vokta::serial_diag

template <>
struct vokta::json::Record<vokta::serial_diag::EgressRates> {
    using T = vokta::serial_diag::EgressRates;
    static constexpr std::string_view name = "EgressRates";
    static constexpr auto fields = std::tuple{
        field("touchMoveHz", &T::touch_move_hz),
        field("touchEdgeHz", &T::touch_edge_hz),
        field("mouseHz", &T::mouse_hz),
        field("keyboardHz", &T::keyboard_hz),
        field("penHz", &T::pen_hz),
        field("cursorHz", &T::cursor_hz),
        field("cursorDroppedHz", &T::cursor_dropped_hz),
        field("touchMoveTotal", &T::touch_move_total),
        field("touchEdgeTotal", &T::touch_edge_total),
        field("mouseTotal", &T::mouse_total),
        field("keyboardTotal", &T::keyboard_total),
        field("penTotal", &T::pen_total),
        field("cursorTotal", &T::cursor_total),
        field("cursorFoldedOutboxTotal", &T::cursor_folded_outbox_total),
    };
};
