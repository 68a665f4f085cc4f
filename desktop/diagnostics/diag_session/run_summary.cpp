#include "desktop/diagnostics/diag_session/run_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vokta::diag_session {

namespace {

using serial_diag::CensusBalance;
using serial_diag::CursorCensus;
using serial_diag::PhoneCursorArrival;

constexpr double continuous_skip_ratio = 0.5;
constexpr double continuous_motion_in = 0.8;
constexpr std::uint64_t fresh_note_ms = 1000;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::int64_t signed_difference(std::uint64_t lhs, std::uint64_t rhs) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (lhs >= rhs) {
        return lhs - rhs > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(lhs - rhs);
    }
    return rhs - lhs > max + 1 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(0 - (rhs - lhs));
}

bool census_reliable(const CensusBalance& generation, const serial_diag::CensusNoteStatus& note) {
    return generation.lhs == generation.rhs || (note.noted && !note.offered_since_note) ||
           (note.noted && note.since_note_ms <= fresh_note_ms);
}

std::optional<FirmwareCursorSuperseded> superseded(const std::optional<serial_link::FirmwareLoadStats>& start,
                                                   const std::optional<serial_link::FirmwareLoadStats>& end) {
    if (!start || !end || end->cursor_superseded < start->cursor_superseded) {
        return std::nullopt;
    }
    return FirmwareCursorSuperseded{start->cursor_superseded, end->cursor_superseded,
                                    std::uint64_t{end->cursor_superseded} - start->cursor_superseded, start->age_ms,
                                    end->age_ms};
}

TickChecks tick_checks(const DiagRunHead& head, const CursorCensus& census, const TickWindow& window,
                       double duration_secs) {
    TickChecks checks;
    const std::uint64_t rhs = saturating_add(census.generated_by_tick, census.skipped_unchanged);
    checks.accounting = CensusBalance{census.ticks, rhs, signed_difference(census.ticks, rhs), census.ticks == rhs};
    if (window.first_us == 0 || window.first_us > window.last_us) {
        return checks;
    }
    const double window_secs = static_cast<double>(window.window_us) / 1e6;
    checks.tick_window_secs = window_secs;
    checks.tick_window_covers_run = duration_secs > 0 &&
                                    static_cast<double>(window.last_us - window.first_us) / 1e6 >= 0.9 * duration_secs;
    checks.tick_window_gaps = static_cast<std::uint32_t>(std::min<std::uint64_t>(window.gaps, UINT32_MAX));
    checks.tick_window_gap_secs = static_cast<double>(window.gap_us) / 1e6;
    if (head.cursor_effective_hz != 0) {
        const double expected = static_cast<double>(window.gaps) +
                                static_cast<double>(head.cursor_effective_hz) * window_secs + 1.0;
        checks.expected_ticks = expected;
        if (expected > 0) {
            const double ratio = static_cast<double>(census.ticks) / expected;
            checks.cadence_ratio = ratio;
            checks.cadence_within_2pct = std::abs(ratio - 1.0) <= 0.02;
        }
    }
    return checks;
}

bool quiet_window(const PhoneCursorArrival& report) {
    return report.edges_show == 0 && report.edges_hide == 0 && report.hide_packets == 0 && report.edges_flash == 0 &&
           report.resumes == 0;
}

struct WarningText {
    const char* level;
    const char* code;
    const char* message;
};

// In rule order.
constexpr WarningText warning_texts[] = {
    {"warning", "firmware_cursor_superseded", "固件 latest-wins 光标槽在本次运行中覆盖了包；检查 hide 边沿间隔与 §J4"},
    {"error", "cursor_gear_head_mismatch",
     "head.cursorEffectiveHz 与实测拍频不一致；arrival 四项与 cadenceRatio 按缺测读（见 §K1）"},
    {"error", "cursor_generation_unbalanced",
     "光标 generation 守恒式未闭合；先排除主机计数/停流竞争，再判线路（见 §K3）"},
    {"error", "cursor_wire_loss", "派生 wireLoss 非零；先排除 §K3 的主机 seq 空洞，再怀疑线路"},
    {"warning", "cursor_arrival_resumes_excluded", "有间隔被当作流恢复剔除了（见 §H4）"},
    {"error", "cursor_arrival_target_hz_mismatch",
     "手机按错的 T 计算 arrival 四项阈值，全部无效；对比 head.cursorEffectiveHz 与 arrivalRun.targetHz（见 §H9）"},
    {"warning", "serial_cold_write_slow", "冷口首写超过 5 ms；请检查 CH340 选择性挂起设置（见 §B5）"},
};

std::vector<DiagWarning> warnings_of(const DiagRunHead& head, const DiagRunSummary& s) {
    const PhoneCursorArrival* run = s.arrival_run ? &*s.arrival_run : nullptr;
    const bool fired[] = {
        s.firmware_cursor_superseded && s.firmware_cursor_superseded->delta != 0,
        s.tick_checks.cadence_ratio && std::abs(*s.tick_checks.cadence_ratio - 1.0) > 0.02,
        s.conservation.generation.lhs != s.conservation.generation.rhs,
        s.wire_loss && s.wire_loss->value != 0,
        run != nullptr && run->resumes > saturating_add(run->edges_show, run->edges_hide),
        run != nullptr && std::abs(run->target_hz - static_cast<double>(head.cursor_effective_hz)) > 0.5,
        s.write_run && s.write_run->write_gap_ms && s.write_run->write_gap_ms->cold.count != 0 &&
            s.write_run->write_gap_ms->cold.p50 > 5.0,
    };
    std::vector<DiagWarning> warnings;
    for (std::size_t i = 0; i < std::size(warning_texts); ++i) {
        if (fired[i]) {
            warnings.push_back({warning_texts[i].level, warning_texts[i].code, warning_texts[i].message});
        }
    }
    return warnings;
}

}  // namespace

std::vector<PhoneCursorArrival> continuous_windows(const std::vector<DiagSample>& samples) {
    std::vector<PhoneCursorArrival> windows;
    for (const DiagSample& sample : samples) {
        if (sample.continuous_movement && sample.arrival && quiet_window(*sample.arrival) &&
            static_cast<double>(sample.arrival->packets) >= 0.9 * static_cast<double>(sample.generated_by_tick_delta)) {
            windows.push_back(*sample.arrival);
        }
    }
    return windows;
}

DiagRunSummary summarize(const DiagRunHead& head, const std::vector<DiagSample>& samples,
                         const std::optional<serial_link::FirmwareLoadStats>& load_at_start, const StopReadings& stop) {
    DiagRunSummary s;
    s.run_id = head.run_id;
    s.ended_at = stop.ended_at;
    s.duration_secs = stop.duration_secs;
    s.samples = samples.size();
    if (stop.link) {
        s.write_run = stop.link->run;
    }
    s.egress = stop.egress;
    s.cursor_host_ms = stop.cursor_host_ms;
    s.cursor_age_ms = stop.cursor_age_ms;
    s.tick_late_ms = stop.tick_late_ms;
    s.census = stop.census;
    s.conservation = serial_diag::cursor_conservation(stop.census, stop.link ? stop.link->pending_cursor : 0, true);
    if (!census_reliable(s.conservation.generation, stop.note)) {
        s.conservation.generation.balanced = std::nullopt;
    }
    s.firmware_cursor_superseded = superseded(
        load_at_start, stop.link ? stop.link->firmware_load : std::optional<serial_link::FirmwareLoadStats>{});
    if (stop.arrival_run) {
        WireLoss loss;
        loss.seq_missing = stop.arrival_run->seq_missing;
        loss.folded_writer = s.census.folded_writer;
        loss.folded_outbox = s.census.folded_outbox;
        std::uint64_t explained = saturating_add(loss.folded_outbox, loss.folded_writer);
        if (s.firmware_cursor_superseded) {
            loss.firmware_cursor_superseded = s.firmware_cursor_superseded->delta;
            explained = saturating_add(explained, s.firmware_cursor_superseded->delta);
        }
        loss.value = signed_difference(loss.seq_missing, explained);
        loss.fully_measured = s.firmware_cursor_superseded.has_value();
        s.wire_loss = loss;
    }
    s.tick_checks = tick_checks(head, s.census, stop.ticks, s.duration_secs);
    if (stop.note.noted) {
        s.census_age_ms = stop.note.since_note_ms;
    }
    s.arrival_run = stop.arrival_run;
    s.arrival_continuous_windows = continuous_windows(samples);
    const auto considered = std::ranges::count_if(samples, [](const DiagSample& x) { return x.arrival.has_value(); });
    if (considered > 0) {
        ArrivalContinuousTotals totals;
        totals.windows_considered = static_cast<std::uint32_t>(considered);
        totals.windows = static_cast<std::uint32_t>(s.arrival_continuous_windows.size());
        totals.windows_rejected = totals.windows_considered - totals.windows;
        for (const PhoneCursorArrival& w : s.arrival_continuous_windows) {
            totals.secs += w.secs;
            totals.packets += w.packets;
            totals.gaps_over_1p5t += w.gaps_over_1p5t;
            totals.gaps_over_3t += w.gaps_over_3t;
            totals.gaps_under_0p5t += w.gaps_under_0p5t;
            totals.gaps_over_t_plus_4 += w.gaps_over_t_plus_4;
            totals.seq_missing += w.seq_missing;
            totals.max_of_window_max_ms = std::max(totals.max_of_window_max_ms, w.max_ms);
        }
        s.arrival_continuous_totals = totals;
    }
    s.continuous_skip_ratio = continuous_skip_ratio;
    s.continuous_motion_in = continuous_motion_in;
    s.arrival_run_covers_run = stop.arrival_run && s.duration_secs > 0 &&
                               stop.arrival_run->kind == serial_diag::run_report_kind &&
                               stop.arrival_run->secs >= 0.9 * s.duration_secs;
    s.warnings = warnings_of(head, s);
    s.arrival_thresholds_valid = std::ranges::none_of(s.warnings, [](const DiagWarning& w) {
        return w.code == "cursor_gear_head_mismatch" || w.code == "cursor_arrival_target_hz_mismatch";
    });
    return s;
}

std::string balanced_field(const serial_diag::CursorConservation& conservation) {
    const std::optional<bool> writer = conservation.writer.balanced;
    const std::optional<bool> generation = conservation.generation.balanced;
    if ((writer && !*writer) || (generation && !*generation)) {
        return "false";
    }
    if (!generation) {
        return "";
    }
    return (writer.value_or(true) && *generation) ? "true" : "false";
}

}  // namespace vokta::diag_session
