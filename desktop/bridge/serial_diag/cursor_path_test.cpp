#include "desktop/bridge/serial_diag/cursor_path.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/diag_epoch.hpp"

namespace vokta::serial_diag {
namespace {

using namespace std::chrono_literals;

LatencyMs single(double ms) { return LatencyMs{1, ms, ms, ms, ms, ms, ms}; }

TEST(CursorPathHistograms, EachRecorderFeedsItsOwnHistogram) {
    struct Case {
        std::string name;
        std::function<void()> record;
        std::optional<LatencyMs> host, age, tick_late;
    };
    const std::vector<Case> cases{
        {"host", [] { record_outbox_value(100); }, single(0.1), std::nullopt, std::nullopt},
        {"age", [] { record_value(2000); }, std::nullopt, single(2.0), std::nullopt},
        {"tick lateness in whole microseconds", [] { record_duration(1999ns); }, std::nullopt, std::nullopt,
         single(0.001)},
        {"tick lateness never below zero", [] { record_duration(-5ms); }, std::nullopt, std::nullopt, single(0.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)reset();
        c.record();
        const auto [host, age] = histogram_summaries();
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(age, c.age);
        EXPECT_EQ(duration_summary(), c.tick_late);
    }
}

TEST(DiagnosticsReset, CountsGenerationsAndEmptiesOnlyTheCursorPathFigures) {
    auto& census = cursor_census();
    const auto motion_before = census.motion_in.load();
    const auto generated_before = census.generated.load();
    const auto first = reset();
    record_outbox_value(300);
    record_value(300);
    record_duration(300us);
    cadence_figures().breaks = 4;
    cadence_figures().first_send_us = 77;
    note_cursor_census(3, 2);

    EXPECT_EQ(reset(), first + 1);
    EXPECT_EQ(reset(), first + 2);
    EXPECT_EQ(cursor_path_histograms().generation(), first + 2);
    EXPECT_EQ(diagnostics_epoch(), first + 2);
    EXPECT_EQ(histogram_summaries(), (std::pair<std::optional<LatencyMs>, std::optional<LatencyMs>>{}));
    EXPECT_EQ(duration_summary(), std::nullopt);
    EXPECT_EQ(cadence_figures().breaks, 0U);
    EXPECT_EQ(cadence_figures().first_send_us, 0U);
    EXPECT_EQ(census.motion_in - motion_before, 3U);
    EXPECT_EQ(census.generated - generated_before, 2U);
}

}  // namespace
}  // namespace vokta::serial_diag
