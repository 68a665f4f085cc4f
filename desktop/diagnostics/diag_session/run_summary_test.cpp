#include "desktop/diagnostics/diag_session/run_summary.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vokta::diag_session {
namespace {

using serial_diag::PhoneCursorArrival;

struct RunCase {
    DiagRunHead head;
    std::vector<DiagSample> samples;
    std::optional<serial_link::FirmwareLoadStats> load_at_start;
    StopReadings stop;
};

RunCase base_run() {
    RunCase run;
    run.head.run_id = "20261216-190000";
    run.head.cursor_effective_hz = 125;
    run.stop.duration_secs = 10.0;
    run.stop.note = {.noted = true, .since_note_ms = 100, .offered_since_note = false};
    return run;
}

PhoneCursorArrival run_report() {
    PhoneCursorArrival report;
    report.kind = "run";
    report.request_id = report.run_id = "20261216-190000";
    report.secs = 10.0;
    report.target_hz = 125;
    return report;
}

// A tick window whose expected tick count is 200 at 125 Hz.
void ticks_for_ratio(RunCase& run, std::uint64_t ticks) {
    run.stop.ticks = TickWindow{.first_us = 1, .last_us = 10'000'001, .window_us = 1'592'000, .gaps = 0, .gap_us = 0};
    run.stop.census.ticks = ticks;
    run.stop.census.generated_by_tick = ticks;
}

serial_link::FirmwareLoadStats load(std::uint32_t superseded) {
    serial_link::FirmwareLoadStats stats;
    stats.cursor_superseded = superseded;
    return stats;
}

std::vector<std::string> codes(const DiagRunSummary& summary) {
    std::vector<std::string> out;
    for (const auto& w : summary.warnings) out.push_back(w.code);
    return out;
}

struct SummaryCase {
    const char* name;
    std::function<void(RunCase&)> arrange;
    std::vector<std::string> warnings;
    std::function<void(const DiagRunSummary&)> check;
};

class RunSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(RunSummaryTest, ChecksAndWarnings) {
    RunCase run = base_run();
    GetParam().arrange(run);
    const DiagRunSummary summary = summarize(run.head, run.samples, run.load_at_start, run.stop);
    EXPECT_EQ(codes(summary), GetParam().warnings);
    if (GetParam().check) GetParam().check(summary);
}

serial_link::WriterWindowSnapshot cold_writes(double p50) {
    serial_link::WriterWindowSnapshot window;
    serial_link::WriteGapLatency gaps;
    gaps.cold.count = 1;
    gaps.cold.p50 = p50;
    window.write_gap_ms = gaps;
    return window;
}

serial_status::LinkReading link_with(std::optional<serial_link::WriterWindowSnapshot> run,
                                     std::optional<serial_link::FirmwareLoadStats> firmware = std::nullopt) {
    serial_status::LinkReading reading;
    reading.run = std::move(run);
    reading.firmware_load = std::move(firmware);
    return reading;
}

DiagSample continuous_sample(std::uint64_t generated_by_tick, std::optional<PhoneCursorArrival> arrival) {
    DiagSample sample;
    sample.continuous_movement = true;
    sample.generated_by_tick_delta = generated_by_tick;
    sample.arrival = std::move(arrival);
    return sample;
}

PhoneCursorArrival window_report(std::uint64_t packets, double max_ms = 9.0) {
    PhoneCursorArrival report;
    report.kind = "window";
    report.packets = packets;
    report.secs = 1.0;
    report.max_ms = max_ms;
    return report;
}

const SummaryCase summary_cases[] = {
    {"cadence_within_two_percent",
     [](RunCase& r) { ticks_for_ratio(r, 203); },
     {},
     [](const DiagRunSummary& s) {
         EXPECT_NEAR(*s.tick_checks.cadence_ratio, 1.015, 1e-9);
         EXPECT_EQ(s.tick_checks.cadence_within_2pct, true);
         EXPECT_TRUE(s.arrival_thresholds_valid);
         EXPECT_EQ(s.tick_checks.tick_window_covers_run, true);
     }},
    {"cadence_three_percent_off",
     [](RunCase& r) { ticks_for_ratio(r, 206); },
     {"cursor_gear_head_mismatch"},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.tick_checks.cadence_within_2pct, false);
         EXPECT_FALSE(s.arrival_thresholds_valid);
     }},
    {"no_tick_since_the_reset",
     [](RunCase& r) { r.stop.census.ticks = 3; },
     {},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.tick_checks.tick_window_secs, std::nullopt);
         EXPECT_EQ(s.tick_checks.cadence_ratio, std::nullopt);
         EXPECT_EQ(s.tick_checks.accounting.balanced, false);
     }},
    {"target_rate_half_a_hertz_off",
     [](RunCase& r) { r.stop.arrival_run = run_report(), r.stop.arrival_run->target_hz = 125.5; },
     {},
     [](const DiagRunSummary& s) { EXPECT_TRUE(s.arrival_run_covers_run); }},
    {"target_rate_further_off",
     [](RunCase& r) { r.stop.arrival_run = run_report(), r.stop.arrival_run->target_hz = 125.6; },
     {"cursor_arrival_target_hz_mismatch"},
     [](const DiagRunSummary& s) { EXPECT_FALSE(s.arrival_thresholds_valid); }},
    {"resumes_within_the_edges",
     [](RunCase& r) {
         r.stop.arrival_run = run_report();
         r.stop.arrival_run->resumes = 3, r.stop.arrival_run->edges_show = 1, r.stop.arrival_run->edges_hide = 2;
     },
     {},
     nullptr},
    {"resumes_beyond_the_edges",
     [](RunCase& r) {
         r.stop.arrival_run = run_report();
         r.stop.arrival_run->resumes = 4, r.stop.arrival_run->edges_show = 1, r.stop.arrival_run->edges_hide = 2;
     },
     {"cursor_arrival_resumes_excluded"},
     nullptr},
    {"cold_write_at_five_milliseconds", [](RunCase& r) { r.stop.link = link_with(cold_writes(5.0)); }, {}, nullptr},
    {"cold_write_above_five_milliseconds",
     [](RunCase& r) { r.stop.link = link_with(cold_writes(5.001)); },
     {"serial_cold_write_slow"},
     nullptr},
    {"restarted_firmware_counters",
     [](RunCase& r) {
         r.load_at_start = load(7);
         r.stop.link = link_with(std::nullopt, load(5));
         r.stop.arrival_run = run_report();
     },
     {},
     [](const DiagRunSummary& s) {
         EXPECT_FALSE(s.firmware_cursor_superseded);
         ASSERT_TRUE(s.wire_loss);
         EXPECT_EQ(s.wire_loss->firmware_cursor_superseded, std::nullopt);
         EXPECT_FALSE(s.wire_loss->fully_measured);
     }},
    {"superseded_packets_explain_the_missing_ones",
     [](RunCase& r) {
         r.load_at_start = load(2);
         r.stop.link = link_with(std::nullopt, load(5));
         r.stop.arrival_run = run_report();
         r.stop.arrival_run->seq_missing = 4;
         r.stop.census.folded_writer = 1;
     },
     {"firmware_cursor_superseded"},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.firmware_cursor_superseded->delta, 3U);
         EXPECT_EQ(s.wire_loss->value, 0);
         EXPECT_TRUE(s.wire_loss->fully_measured);
     }},
    {"wire_loss_left_unexplained",
     [](RunCase& r) {
         r.stop.arrival_run = run_report();
         r.stop.arrival_run->seq_missing = 2;
     },
     {"cursor_wire_loss"},
     [](const DiagRunSummary& s) { EXPECT_EQ(s.wire_loss->value, 2); }},
    {"generation_imbalance_with_a_stale_census_note",
     [](RunCase& r) {
         r.stop.census.generated = 5;
         r.stop.note = {.noted = true, .since_note_ms = 5000, .offered_since_note = true};
     },
     {"cursor_generation_unbalanced"},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.conservation.generation.balanced, std::nullopt);
         EXPECT_EQ(s.conservation.writer.balanced, true);
         EXPECT_EQ(balanced_field(s.conservation), "");
         EXPECT_EQ(s.census_age_ms, 5000U);
     }},
    {"generation_imbalance_with_a_fresh_note",
     [](RunCase& r) { r.stop.census.generated = 5; },
     {"cursor_generation_unbalanced"},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.conservation.generation.balanced, false);
         EXPECT_EQ(balanced_field(s.conservation), "false");
     }},
    {"writer_imbalance_is_false_even_while_generation_is_withheld",
     [](RunCase& r) {
         r.stop.census.generated = 5;
         r.stop.census.offered_writer = 1;
         r.stop.note = {};
     },
     {"cursor_generation_unbalanced"},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.conservation.generation.balanced, std::nullopt);
         EXPECT_EQ(balanced_field(s.conservation), "false");
         EXPECT_EQ(s.census_age_ms, std::nullopt);
     }},
    {"packets_at_nine_tenths_pass_and_one_fewer_fails",
     [](RunCase& r) {
         r.samples = {continuous_sample(100, window_report(90, 12.0)), continuous_sample(100, window_report(89, 30.0))};
     },
     {},
     [](const DiagRunSummary& s) {
         ASSERT_EQ(s.arrival_continuous_windows.size(), 1U);
         EXPECT_EQ(s.arrival_continuous_windows[0].packets, 90U);
         ASSERT_TRUE(s.arrival_continuous_totals);
         EXPECT_EQ(s.arrival_continuous_totals->windows_considered, 2U);
         EXPECT_EQ(s.arrival_continuous_totals->windows_rejected, 1U);
         EXPECT_EQ(s.arrival_continuous_totals->max_of_window_max_ms, 12.0);
     }},
    {"any_edge_rejects_a_window",
     [](RunCase& r) {
         auto report = window_report(100);
         report.hide_packets = 1;
         r.samples = {continuous_sample(100, report)};
         r.samples[0].continuous_movement = true;
         auto still = continuous_sample(100, window_report(100));
         still.continuous_movement = false;
         r.samples.push_back(still);
     },
     {},
     [](const DiagRunSummary& s) {
         EXPECT_TRUE(s.arrival_continuous_windows.empty());
         ASSERT_TRUE(s.arrival_continuous_totals);
         EXPECT_EQ(s.arrival_continuous_totals->windows, 0U);
         EXPECT_EQ(s.arrival_continuous_totals->windows_rejected, 2U);
         EXPECT_EQ(s.arrival_continuous_totals->max_of_window_max_ms, 0.0);
     }},
    {"no_samples",
     [](RunCase&) {},
     {},
     [](const DiagRunSummary& s) {
         EXPECT_EQ(s.samples, 0U);
         EXPECT_FALSE(s.arrival_continuous_totals);
         EXPECT_FALSE(s.arrival_run_covers_run);
     }},
    {"a_run_report_covering_nine_tenths",
     [](RunCase& r) { r.stop.arrival_run = run_report(), r.stop.arrival_run->secs = 9.0; },
     {},
     [](const DiagRunSummary& s) { EXPECT_TRUE(s.arrival_run_covers_run); }},
    {"a_run_report_covering_less",
     [](RunCase& r) { r.stop.arrival_run = run_report(), r.stop.arrival_run->secs = 8.99; },
     {},
     [](const DiagRunSummary& s) { EXPECT_FALSE(s.arrival_run_covers_run); }},
};

INSTANTIATE_TEST_SUITE_P(Runs, RunSummaryTest, ::testing::ValuesIn(summary_cases),
                         [](const auto& summary_case) { return std::string(summary_case.param.name); });

TEST(RunSummaryTest, TheWarningTextIsFixedPerCode) {
    RunCase run = base_run();
    run.stop.link = link_with(cold_writes(6.0));
    const auto summary = summarize(run.head, run.samples, run.load_at_start, run.stop);
    ASSERT_EQ(summary.warnings.size(), 1U);
    EXPECT_EQ(summary.warnings[0].level, "warning");
    EXPECT_EQ(summary.warnings[0].message, "冷口首写超过 5 ms；请检查 CH340 选择性挂起设置（见 §B5）");
}

}  // namespace
}  // namespace vokta::diag_session
