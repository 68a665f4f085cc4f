#include "desktop/bridge/serial_status/diag_sample.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "desktop/bridge/serial_status/testing/local_figures.hpp"

namespace vokta::serial_status {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousMovement, TheStreamKeptUpWithAPointerThatMovedThroughTheInterval) {
    struct Case {
        std::string name;
        std::uint64_t ticks, generated_by_tick, motion_in;
        std::uint32_t target_hz;
        double interval_secs;
        bool continuous;
    };
    const std::vector<Case> cases{
        {"kept up at 125 Hz", 120, 70, 110, 125, 1.0, true},
        {"below half the nominal packets", 120, 60, 110, 125, 1.0, false},
        {"just above half", 120, 63, 110, 125, 1.0, true},  // 62.5 at the least
        {"ticks the pointer did not move for", 120, 70, 95, 125, 1.0, false},
        {"motion at four fifths of the ticks", 120, 70, 96, 125, 1.0, true},
        {"no ticks", 0, 0, 110, 125, 1.0, false},
        {"no time passed", 10, 10, 10, 125, 0.0, false},
        {"no target rate", 10, 10, 10, 0, 1.0, false},
        {"60 Hz over half a second", 30, 15, 24, 60, 0.5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(continuous_movement(c.ticks, c.generated_by_tick, c.motion_in, c.target_hz, c.interval_secs),
                  c.continuous)
            << c.name;
    }
}

class DiagnosticsSample : public ::testing::Test {
protected:
    testing::LocalFigures local_;
    serial_link::BridgeLinkRegistry registry_;
    const serial_diag::SteadyTime start_{50s};
    DiagSessionRecord session_ = [this] {
        DiagSessionRecord session;
        session.started_at = start_;
        session.target_cursor_hz = 125;
        return session;
    }();

    SerialDiagSample sample_at(std::chrono::nanoseconds since_start) {
        auto sample = diagnostics_snapshot(registry_, session_, start_ + since_start, local_.figures());
        session_.samples.push_back(sample);
        return sample;
    }
};

TEST_F(DiagnosticsSample, CountsFromTheSessionsBaselineAndDeltasFromItsPreviousSample) {
    local_.census.ticks = 1000;
    local_.census.motion_in = 900;
    local_.census.generated_by_tick = 10;
    local_.egress.touch_move = 400;
    session_.census_baseline = local_.census.snapshot();
    session_.egress_baseline = serial_diag::egress_totals(local_.egress, local_.census);

    local_.census.ticks += 120;
    local_.census.motion_in += 110;
    local_.census.generated_by_tick += 70;
    local_.census.skipped_unchanged += 50;
    local_.egress.touch_move += 30;
    const auto first = sample_at(1000ms);
    EXPECT_EQ(first.at_secs, 1.0);
    EXPECT_EQ(first.census, (serial_diag::CursorCensus{
                                .motion_in = 110, .ticks = 120, .skipped_unchanged = 50, .generated_by_tick = 70}));
    EXPECT_EQ((std::vector<std::uint64_t>{first.ticks_delta, first.generated_by_tick_delta, first.motion_in_delta,
                                          first.skipped_unchanged_delta}),
              (std::vector<std::uint64_t>{120, 70, 110, 50}));
    EXPECT_TRUE(first.continuous_movement);
    EXPECT_EQ(first.egress.touch_move_total, 30U);

    // The next second the stream fell behind: 60 packets where 62.5 were the least expected.
    local_.census.ticks += 120;
    local_.census.motion_in += 110;
    local_.census.generated_by_tick += 60;
    const auto second = sample_at(2000ms);
    EXPECT_EQ(second.census.ticks, 240U);
    EXPECT_EQ((std::vector<std::uint64_t>{second.ticks_delta, second.generated_by_tick_delta, second.motion_in_delta,
                                          second.skipped_unchanged_delta}),
              (std::vector<std::uint64_t>{120, 60, 110, 0}));
    EXPECT_FALSE(second.continuous_movement);
}

TEST_F(DiagnosticsSample, SecondsRoundToWholeMilliseconds) {
    EXPECT_EQ(sample_at(2000400us).at_secs, 2.0);
    EXPECT_EQ(sample_at(2000600us).at_secs, 2.001);
    EXPECT_EQ(diagnostics_snapshot(registry_, session_, start_ - 1s, local_.figures()).at_secs, 0.0);
}

TEST_F(DiagnosticsSample, CarriesAnArrivalReportOnlyInTheFirstSampleAfterItCame) {
    EXPECT_FALSE(sample_at(1s).arrival);
    ASSERT_TRUE(local_.arrivals.accept(R"({"kind":"window","packets":61})"));
    ASSERT_TRUE(local_.arrivals.accept(R"({"kind":"window","packets":62})"));
    const auto with_report = sample_at(2s);
    ASSERT_TRUE(with_report.arrival);
    EXPECT_EQ(with_report.arrival->packets, 62U);
    EXPECT_FALSE(sample_at(3s).arrival);
}

TEST_F(DiagnosticsSample, WithoutALinkTheLinksFiguresAreAbsent) {
    local_.census.generated = 4;
    local_.census.offered_writer = 4;
    local_.census.completed_ok = 3;
    local_.histograms.record(serial_diag::CursorPathHistogram::host, 200);
    local_.histograms.record(serial_diag::CursorPathHistogram::host, 3000);
    EXPECT_EQ(json::encode_text(sample_at(1500ms)),
              R"({"atSecs":1.5,"submitMs":null,"writeCompleteMs":null,)"
              R"("cursorHostMs":{"count":2,"avg":1.6,"p50":0.207,"p95":3.0,"p99":3.0,"p999":3.0,"max":3.0},)"
              R"("cursorAgeMs":null,"write":null,"egress":{"touchMoveHz":0.0,"touchEdgeHz":0.0,"mouseHz":0.0,)"
              R"("keyboardHz":0.0,"penHz":0.0,"cursorHz":0.0,"cursorDroppedHz":0.0,"touchMoveTotal":0,)"
              R"("touchEdgeTotal":0,"mouseTotal":0,"keyboardTotal":0,"penTotal":0,"cursorTotal":3,)"
              R"("cursorFoldedOutboxTotal":0},"census":{"motionIn":0,"generated":4,"skippedNoRoute":0,)"
              R"("skippedAbsent":0,"foldedOutbox":0,"offeredWriter":4,"foldedWriter":0,"overflowWriter":0,)"
              R"("completedOk":3,"failed":0,"ticks":0,"skippedUnchanged":0,"generatedByTick":0,"edgeShow":0,)"
              R"("edgeHide":0,"edgeFlash":0},"conservation":{"pendingAtEnd":0,)"
              R"("generation":{"lhs":4,"rhs":4,"delta":0,"balanced":null},)"
              R"("writer":{"lhs":4,"rhs":3,"delta":1,"balanced":null}},"firmwareLoad":null,"touchMoveHz":null,)"
              R"("touchMoveClamped":false,"arrival":null,"skippedUnchangedDelta":0,"ticksDelta":0,)"
              R"("generatedByTickDelta":0,"motionInDelta":0,"continuousMovement":false})");
}

}  // namespace
}  // namespace vokta::serial_status
