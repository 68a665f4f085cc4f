#pragma once
// One sample of a diagnostics session, taken about once per sampling period while it records:
// the figures since the session began (census and egress as increases over the session's
// baseline), the serial writer's last window, the phone's latest arrival report, and whether the
// pointer kept moving through the whole interval since the previous sample.
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/bridge/serial_diag/arrival_report.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/egress.hpp"
#include "desktop/bridge/serial_diag/latency_histogram.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"
#include "desktop/bridge/serial_status/diag_figures.hpp"

namespace vokta::serial_status {

struct SerialDiagSample {
    double at_secs = 0;  // since the session began, in whole milliseconds
    std::optional<serial_diag::LatencyMs> submit_ms;          // the window's port writes
    std::optional<serial_diag::LatencyMs> write_complete_ms;  // the window's write completions
    std::optional<serial_diag::LatencyMs> cursor_host_ms;
    std::optional<serial_diag::LatencyMs> cursor_age_ms;
    std::optional<serial_link::WriterWindowSnapshot> write;
    serial_diag::EgressRates egress;
    serial_diag::CursorCensus census;
    serial_diag::CursorConservation conservation;
    std::optional<serial_link::FirmwareLoadStats> firmware_load;
    std::optional<std::uint32_t> touch_move_hz;
    bool touch_move_clamped = false;
    std::optional<serial_diag::PhoneCursorArrival> arrival;
    // Since the previous sample.
    std::uint64_t skipped_unchanged_delta = 0;
    std::uint64_t ticks_delta = 0;
    std::uint64_t generated_by_tick_delta = 0;
    std::uint64_t motion_in_delta = 0;
    bool continuous_movement = false;
};

// What the diagnostics session keeps of itself that a sample is measured against.
struct DiagSessionRecord {
    serial_diag::SteadyTime started_at{};
    std::uint32_t target_cursor_hz = 0;
    serial_diag::CursorCensus census_baseline;
    serial_diag::EgressTotals egress_baseline;
    // The samples taken so far, oldest first; only the last one is read here.
    std::vector<SerialDiagSample> samples;
};

// The stream should have built at least half its nominal packets in the interval, and handled
// few ticks the pointer did not move for.
bool continuous_movement(std::uint64_t ticks_delta, std::uint64_t generated_by_tick_delta,
                         std::uint64_t motion_in_delta, std::uint32_t target_cursor_hz, double interval_secs);

// Takes the latest arrival report out of its slot. Never fails: whatever is missing is absent or 0.
SerialDiagSample diagnostics_snapshot(serial_link::BridgeLinkRegistry& registry, const DiagSessionRecord& session,
                                      serial_diag::SteadyTime now, const DiagFigures& figures = {});

}  // namespace vokta::serial_status

template <>
struct vokta::json::Record<vokta::serial_status::SerialDiagSample> {
    using T = vokta::serial_status::SerialDiagSample;
    static constexpr std::string_view name = "SerialDiagSample";
    static constexpr auto fields = std::tuple{
        field("atSecs", &T::at_secs),
        field("submitMs", &T::submit_ms),
        field("writeCompleteMs", &T::write_complete_ms),
        field("cursorHostMs", &T::cursor_host_ms),
        field("cursorAgeMs", &T::cursor_age_ms),
        field("write", &T::write),
        field("egress", &T::egress),
        field("census", &T::census),
        field("conservation", &T::conservation),
        field("firmwareLoad", &T::firmware_load),
        field("touchMoveHz", &T::touch_move_hz),
        field("touchMoveClamped", &T::touch_move_clamped),
        field("arrival", &T::arrival),
        field("skippedUnchangedDelta", &T::skipped_unchanged_delta),
        field("ticksDelta", &T::ticks_delta),
        field("generatedByTickDelta", &T::generated_by_tick_delta),
        field("motionInDelta", &T::motion_in_delta),
        field("continuousMovement", &T::continuous_movement),
    };
};
