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

namespace vokta::serial_status {

struct DiagFigures {
    const serial_diag::CursorCensusCounters& census = serial_diag::cursor_census();
    const serial_diag::EgressCounters& egress = serial_diag::egress_counters();
    serial_diag::EgressMeter& meter = serial_diag::egress_meter();
    const serial_diag::CursorPathHistograms& histograms = serial_diag::cursor_path_histograms();
    serial_diag::ArrivalSlots& arrivals = serial_diag::arrival_slots();
    const std::atomic<bool>& load_clamp_enabled = serial_link::load_clamp_enabled();
    const platform::MonotonicClock& clock = platform::system_monotonic_clock();
};

}  // namespace vokta::serial_status
