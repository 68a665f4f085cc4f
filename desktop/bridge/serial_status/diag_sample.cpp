#include "desktop/bridge/serial_status/diag_sample.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "desktop/bridge/serial_status/link_reading.hpp"

namespace vokta::serial_status {

namespace {

double whole_ms_secs(std::chrono::nanoseconds since_start) {
    const double ms = std::round(std::chrono::duration<double, std::milli>(since_start).count());
    return std::max(ms, 0.0) / 1000.0;
}

}  // namespace

bool continuous_movement(std::uint64_t ticks_delta, std::uint64_t generated_by_tick_delta,
                         std::uint64_t motion_in_delta, std::uint32_t target_cursor_hz, double interval_secs) {
    const double expected = static_cast<double>(target_cursor_hz) * interval_secs;
    return ticks_delta > 0 && expected > 0 && static_cast<double>(generated_by_tick_delta) >= expected * 0.5 &&
           static_cast<double>(ticks_delta) * 0.8 <= static_cast<double>(motion_in_delta);
}

SerialDiagSample diagnostics_snapshot(serial_link::BridgeLinkRegistry& registry, const DiagSessionRecord& session,
                                      serial_diag::SteadyTime now, const DiagFigures& figures) {
    SerialDiagSample sample;
    const auto link = read_active_link(registry);
    sample.cursor_host_ms = figures.histograms.summary(serial_diag::CursorPathHistogram::host);
    sample.cursor_age_ms = figures.histograms.summary(serial_diag::CursorPathHistogram::age);
    sample.census = serial_diag::census_increase(figures.census.snapshot(), session.census_baseline);

    const SerialDiagSample* previous = session.samples.empty() ? nullptr : &session.samples.back();
    const serial_diag::CursorCensus previous_census = previous ? previous->census : serial_diag::CursorCensus{};
    const double previous_at = previous ? previous->at_secs : 0.0;
    sample.at_secs = whole_ms_secs(now - session.started_at);
    const auto since_previous = census_increase(sample.census, previous_census);
    sample.ticks_delta = since_previous.ticks;
    sample.skipped_unchanged_delta = since_previous.skipped_unchanged;
    sample.generated_by_tick_delta = since_previous.generated_by_tick;
    sample.motion_in_delta = since_previous.motion_in;
    sample.continuous_movement = continuous_movement(sample.ticks_delta, sample.generated_by_tick_delta,
                                                     sample.motion_in_delta, session.target_cursor_hz,
                                                     sample.at_secs - previous_at);

    if (link) {
        sample.write = link->window;
        if (link->window) {
            sample.submit_ms = link->window->port_write_ms;
            sample.write_complete_ms = link->window->write_complete_ms;
        }
        sample.firmware_load = link->firmware_load;
        sample.touch_move_hz = link->touch_move_hz;
        sample.touch_move_clamped = link->touch_move_clamped;
    }
    sample.egress = figures.meter.read(serial_diag::egress_totals(figures.egress, figures.census), now);
    sample.egress.set_totals(serial_diag::egress_increase(sample.egress.totals(), session.egress_baseline));
    sample.arrival = figures.arrivals.take_latest();
    sample.conservation = serial_diag::cursor_conservation(sample.census, link ? link->pending_cursor : 0, false);
    return sample;
}

}  // namespace vokta::serial_status
