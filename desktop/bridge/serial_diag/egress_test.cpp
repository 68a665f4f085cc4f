#include "desktop/bridge/serial_diag/egress.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::serial_diag {
namespace {

using namespace std::chrono_literals;

TEST(EgressTotals, TheCursorFiguresComeFromTheCensus) {
    EgressCounters counters;
    CursorCensusCounters census;
    counters.touch_move = 1;
    counters.touch_edge = 2;
    counters.mouse = 3;
    counters.keyboard = 4;
    counters.pen = 5;
    census.completed_ok = 6;
    census.folded_outbox = 7;
    census.folded_writer = 100;
    EXPECT_EQ(egress_totals(counters, census), (EgressTotals{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(egress_increase(EgressTotals{1, 2, 3, 4, 5, 6, 7}, EgressTotals{0, 2, 4, 1, 0, 9, 7}),
              (EgressTotals{1, 0, 0, 3, 5, 0, 0}));
}

// One reading of the meter: how far time moved since the previous one, the totals then, and the
// rates it answers.
struct Reading {
    std::string name;
    std::chrono::milliseconds after;
    EgressTotals totals;
    std::vector<double> rates;  // touch move, touch edge, mouse, keyboard, pen, cursor, cursor dropped
};

std::vector<double> rates_of(const EgressRates& r) {
    return {r.touch_move_hz, r.touch_edge_hz, r.mouse_hz, r.keyboard_hz, r.pen_hz, r.cursor_hz, r.cursor_dropped_hz};
}

TEST(EgressMeter, RatesChangeOnlyOnceTheirBaselineIsAQuarterSecondOld) {
    const std::vector<Reading> readings{
        {"first reading sets the baseline", 0ms, {100, 10, 0, 0, 0, 50, 5}, {0, 0, 0, 0, 0, 0, 0}},
        {"100 ms later: the rates stay", 100ms, {150, 20, 0, 0, 0, 60, 5}, {0, 0, 0, 0, 0, 0, 0}},
        {"250 ms after the baseline: new rates",
         150ms,
         {225, 11, 1, 3, 0, 175, 6},
         {500.0, 4.0, 4.0, 12.0, 0, 500.0, 4.0}},
        {"another 100 ms: the rates stay", 100ms, {300, 12, 1, 3, 0, 200, 6}, {500.0, 4.0, 4.0, 12.0, 0, 500.0, 4.0}},
        // A total below its baseline (the meter of another counter set) counts as nothing gained.
        {"one decimal, losses count 0", 200ms, {300, 5, 1, 4, 7, 200, 6}, {250.0, 0, 0, 3.3, 23.3, 83.3, 0}},
    };
    EgressMeter meter;
    SteadyTime now{};
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.name);
        now += reading.after;
        const auto rates = meter.read(reading.totals, now);
        EXPECT_EQ(rates_of(rates), reading.rates);
        EXPECT_EQ(rates.totals(), reading.totals);
    }
}

TEST(EgressMeter, JsonFormRatesThenTotals) {
    EgressMeter meter;
    (void)meter.read({}, SteadyTime{});
    const auto rates = meter.read(EgressTotals{2, 1, 0, 0, 0, 4, 1}, SteadyTime{} + 2s);
    EXPECT_EQ(json::encode_text(rates),
              R"({"touchMoveHz":1.0,"touchEdgeHz":0.5,"mouseHz":0.0,"keyboardHz":0.0,"penHz":0.0,"cursorHz":2.0,)"
              R"("cursorDroppedHz":0.5,"touchMoveTotal":2,"touchEdgeTotal":1,"mouseTotal":0,"keyboardTotal":0,)"
              R"("penTotal":0,"cursorTotal":4,"cursorFoldedOutboxTotal":1})");
}

}  // namespace
}  // namespace vokta::serial_diag
