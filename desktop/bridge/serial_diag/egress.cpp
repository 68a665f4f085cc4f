#include "desktop/bridge/serial_diag/egress.hpp"

#include <cmath>
#include <cstddef>

#include "platform/clock.hpp"

namespace vokta::serial_diag {

namespace {

constexpr std::size_t egress_figure_count = 7;

// The totals, their places in a rates record, and the record's rates, in one order.
constexpr std::array<std::uint64_t EgressTotals::*, egress_figure_count> total_fields{
    &EgressTotals::touch_move,
    &EgressTotals::touch_edge,
    &EgressTotals::mouse,
    &EgressTotals::keyboard,
    &EgressTotals::pen,
    &EgressTotals::cursor,
    &EgressTotals::cursor_folded_outbox,
};
constexpr std::array<std::uint64_t EgressRates::*, egress_figure_count> rates_total_fields{
    &EgressRates::touch_move_total,
    &EgressRates::touch_edge_total,
    &EgressRates::mouse_total,
    &EgressRates::keyboard_total,
    &EgressRates::pen_total,
    &EgressRates::cursor_total,
    &EgressRates::cursor_folded_outbox_total,
};
constexpr std::array<double EgressRates::*, egress_figure_count> rate_fields{
    &EgressRates::touch_move_hz,     &EgressRates::touch_edge_hz, &EgressRates::mouse_hz,
    &EgressRates::keyboard_hz,       &EgressRates::pen_hz,        &EgressRates::cursor_hz,
    &EgressRates::cursor_dropped_hz,
};

std::uint64_t gained(std::uint64_t now, std::uint64_t before) { return now > before ? now - before : 0; }

double one_decimal(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace

EgressCounters& egress_counters() {
    static EgressCounters counters;
    return counters;
}

EgressTotals egress_totals(const EgressCounters& counters, const CursorCensusCounters& census) {
    return EgressTotals{
        .touch_move = counters.touch_move.load(std::memory_order_relaxed),
        .touch_edge = counters.touch_edge.load(std::memory_order_relaxed),
        .mouse = counters.mouse.load(std::memory_order_relaxed),
        .keyboard = counters.keyboard.load(std::memory_order_relaxed),
        .pen = counters.pen.load(std::memory_order_relaxed),
        .cursor = census.completed_ok.load(std::memory_order_relaxed),
        .cursor_folded_outbox = census.folded_outbox.load(std::memory_order_relaxed),
    };
}

EgressTotals egress_increase(const EgressTotals& now, const EgressTotals& baseline) {
    EgressTotals increase;
    for (const auto total : total_fields) {
        increase.*total = gained(now.*total, baseline.*total);
    }
    return increase;
}

EgressTotals EgressRates::totals() const {
    EgressTotals out;
    for (std::size_t i = 0; i < egress_figure_count; ++i) {
        out.*total_fields[i] = this->*rates_total_fields[i];
    }
    return out;
}

void EgressRates::set_totals(const EgressTotals& totals) {
    for (std::size_t i = 0; i < egress_figure_count; ++i) {
        this->*rates_total_fields[i] = totals.*total_fields[i];
    }
}

EgressRates EgressMeter::read(const EgressTotals& totals, SteadyTime now) {
    const std::scoped_lock lock(mutex_);
    if (!at_) {
        at_ = now;
        baseline_ = totals;
    } else if (now - *at_ >= egress_rate_window) {
        const double seconds = std::chrono::duration<double>(now - *at_).count();
        for (std::size_t i = 0; i < egress_figure_count; ++i) {
            rates_[i] = one_decimal(static_cast<double>(gained(totals.*total_fields[i], baseline_.*total_fields[i])) /
                                    seconds);
        }
        at_ = now;
        baseline_ = totals;
    }
    EgressRates out;
    for (std::size_t i = 0; i < egress_figure_count; ++i) {
        out.*rate_fields[i] = rates_[i];
    }
    out.set_totals(totals);
    return out;
}

EgressMeter& egress_meter() {
    static EgressMeter meter;
    return meter;
}

EgressRates window_counters() {
    return egress_meter().read(egress_totals(egress_counters(), cursor_census()),
                               platform::system_monotonic_clock().now());
}

}  // namespace vokta::serial_diag
