#pragma once
// The summary of a recorded session, computed once at its stop: the cursor pipeline's balances
// and tick accounting, the phone's arrival figures over the windows of steady movement, the
// estimated loss on the wire, and the warnings those checks raise.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/serial_status/link_reading.hpp"
#include "desktop/diagnostics/diag_session/diag_records.hpp"

namespace vokta::diag_session {

// The cursor stream's tick window since the run's reset, in microseconds.
struct TickWindow {
    std::uint64_t first_us = 0;
    std::uint64_t last_us = 0;
    std::uint64_t window_us = 0;
    std::uint64_t gaps = 0;
    std::uint64_t gap_us = 0;
};

// What stop reads once the phone's report came or the wait ended.
struct StopReadings {
    std::string ended_at;
    double duration_secs = 0;
    std::optional<serial_status::LinkReading> link;
    serial_diag::CursorCensus census;  // since the run's start
    serial_diag::CensusNoteStatus note;
    TickWindow ticks;
    std::optional<LatencyMs> cursor_host_ms;
    std::optional<LatencyMs> cursor_age_ms;
    std::optional<LatencyMs> tick_late_ms;
    serial_diag::EgressRates egress;  // totals since the run's start
    std::optional<serial_diag::PhoneCursorArrival> arrival_run;
};

DiagRunSummary summarize(const DiagRunHead& head, const std::vector<DiagSample>& samples,
                         const std::optional<serial_link::FirmwareLoadStats>& load_at_start, const StopReadings& stop);

// The window reports of steady movement, in sample order.
std::vector<serial_diag::PhoneCursorArrival> continuous_windows(const std::vector<DiagSample>& samples);

// The stop log's verdict: empty while the generation verdict is withheld and the writer
// balances; otherwise whether both given verdicts hold.
std::string balanced_field(const serial_diag::CursorConservation& conservation);

}  // namespace vokta::diag_session
