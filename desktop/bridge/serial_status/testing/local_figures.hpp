#pragma once
// Diagnostics figures of a test's own, so that what other tests of the process count does not
// reach the records it builds.
#include <atomic>

#include "desktop/bridge/serial_status/diag_figures.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_status::testing {

struct LocalFigures {
    serial_diag::CursorCensusCounters census;
    serial_diag::EgressCounters egress;
    serial_diag::EgressMeter meter;
    serial_diag::CursorPathHistograms histograms;
    serial_diag::ArrivalSlots arrivals;
    std::atomic<bool> load_clamp_enabled{true};
    vokta::testing::FakeMonotonicClock clock;

    [[nodiscard]] DiagFigures figures() {
        return DiagFigures{.census = census,
                           .egress = egress,
                           .meter = meter,
                           .histograms = histograms,
                           .arrivals = arrivals,
                           .load_clamp_enabled = load_clamp_enabled,
                           .clock = clock};
    }
};

}  // namespace vokta::serial_status::testing
