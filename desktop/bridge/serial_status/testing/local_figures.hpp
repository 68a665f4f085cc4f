#pragma once
// Diagnostics figures of a test's own, so that what other tests of the process count does not
// reach the records it builds.
#include <atomic>

#include "desktop/bridge/serial_status/diag_figures.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_diag::testing {

struct LocalFigures {
    CursorCensusCounters census;
    EgressCounters egress;
    EgressMeter meter;
    CursorPathHistograms histograms;
    ArrivalSlots arrivals;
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

}  // namespace vokta::serial_diag::testing
