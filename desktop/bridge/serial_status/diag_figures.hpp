#pragma once
// What the diagnostics records read besides the link: the process's counters, meters,
// histograms and report slots, the load clamp switch and the clock. Tests give their own.
#include <atomic>

#include "desktop/bridge/serial_diag/arrival_slots.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/bridge/serial_diag/egress.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "platform/clock.hpp"

namespace vokta::serial_diag {

struct DiagFigures {
    const CursorCensusCounters& census = cursor_census();
    const EgressCounters& egress = egress_counters();
    EgressMeter& meter = egress_meter();
    const CursorPathHistograms& histograms = cursor_path_histograms();
    ArrivalSlots& arrivals = arrival_slots();
    const std::atomic<bool>& load_clamp_enabled = serial_link::load_clamp_enabled();
    const platform::MonotonicClock& clock = platform::system_monotonic_clock();
};

}  // namespace vokta::serial_diag
