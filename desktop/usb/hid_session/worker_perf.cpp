#include "desktop/usb/hid_session/worker_perf.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/log.hpp"

namespace vokta::hid_session {

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

constexpr std::string_view kLogTarget = "vokta_lib::hid_session";
constexpr std::array<std::int64_t, 3> kOverrunMicros{1000, 3000, 5000};
constexpr std::array<std::string_view, kPerfKinds> kKindNames{"keyboard",   "mouse",    "touch",      "touch.down",
                                                              "touch.move", "touch.up", "touch.other"};

microseconds non_negative(Instant from, Instant to) {
    return to > from ? duration_cast<microseconds>(to - from) : microseconds(0);
}

std::optional<PerfKind> phase_kind(MoveClass move_class) {
    switch (move_class) {
        case MoveClass::down: return PerfKind::touch_down;
        case MoveClass::move: return PerfKind::touch_move;
        case MoveClass::up: return PerfKind::touch_up;
        case MoveClass::other: return PerfKind::touch_other;
    }
    return std::nullopt;
}

// The kinds a report counts under: its own and, for touch, its phase.
std::array<std::optional<PerfKind>, 2> kinds_of(const PerfSend& report) {
    switch (report.kind) {
        case keyboard_report_kind: return {PerfKind::keyboard, std::nullopt};
        case mouse_report_kind: return {PerfKind::mouse, std::nullopt};
        case touch_report_kind: return {PerfKind::touch, phase_kind(report.move_class)};
        default: return {std::nullopt, std::nullopt};
    }
}

std::size_t at(PerfKind kind) { return static_cast<std::size_t>(kind); }

double round3(double value) { return std::round(value * 1000.0) / 1000.0; }
double to_double(Micros128 value) { return static_cast<double>(value); }

json::Value stat(json::Value avg, json::Value count, json::Value max, json::Value total) {
    return json::map_object(
        {{"avg", std::move(avg)}, {"count", std::move(count)}, {"max", std::move(max)}, {"total", std::move(total)}});
}

json::Value count_metric(std::uint64_t count) {
    return stat(json::Value(0), json::Value(count), json::Value(0), json::Value(0));
}

json::Value timing_metric(const TimingStat& s) {
    const double total_ms = to_double(s.total) / 1000.0;
    const double avg = s.count == 0 ? 0.0 : round3(total_ms / static_cast<double>(s.count));
    return stat(json::Value(avg), json::Value(s.count), json::Value(round3(to_double(s.max) / 1000.0)),
                json::Value(round3(total_ms)));
}

json::Value level_metric(double value) {
    const double v = round3(value);
    return stat(json::Value(v), json::Value(1), json::Value(v), json::Value(v));
}

double pace_micros(const std::optional<hid_transport::MovePace>& pace, bool slack) {
    if (!pace) return 0.0;
    return static_cast<double>(duration_cast<microseconds>(slack ? pace->slack : pace->interval).count());
}

void add_delta(std::uint64_t& into, std::uint64_t now, std::uint64_t& seen) {
    into += now - seen;
    seen = now;
}

}  // namespace

void TimingStat::add(microseconds span) {
    const auto us = static_cast<Micros128>(std::max<microseconds::rep>(0, span.count()));
    total += us;
    max = std::max(max, us);
    ++count;
}

void WorkerPerfRecord::reset_interval() {
    const std::uint64_t degraded = degraded_waits;
    auto normal_at = last_normal_move_at;
    auto flush_at = last_flush_at;
    auto pacing = move_pacing;
    *this = WorkerPerfRecord{};
    degraded_waits = degraded;
    last_normal_move_at = normal_at;
    last_flush_at = flush_at;
    move_pacing = pacing;
}

void note_report(WorkerPerfRecord& record, const PerfSend& report) {
    const microseconds wait = non_negative(report.enqueued_at, report.send_start);
    const microseconds took = non_negative(report.send_start, report.send_end);
    ++record.reports;
    record.queue_wait.add(wait);
    record.send.add(took);
    for (const auto& kind : kinds_of(report)) {
        if (!kind) continue;
        ++record.reports_by[at(*kind)];
        record.queue_wait_by[at(*kind)].add(wait);
        record.send_by[at(*kind)].add(took);
    }
    for (std::size_t i = 0; i < kOverrunMicros.size(); ++i) {
        if (wait.count() >= kOverrunMicros[i]) ++record.queue_wait_over[i];
        if (took.count() >= kOverrunMicros[i]) ++record.send_over[i];
    }
    record.retry_attempts += report.attempts > 0 ? report.attempts - 1 : 0;
    if (report.kind != touch_report_kind || report.move_class != MoveClass::move ||
        report.verdict == GateVerdict::ungated) {
        return;
    }
    if (report.verdict == GateVerdict::barrier_move) {
        ++record.barrier_moves;
        return;
    }
    ++record.normal_moves;
    if (record.last_normal_move_at) {
        record.move_spacing.add(non_negative(*record.last_normal_move_at, report.send_start));
    }
    record.last_normal_move_at = report.send_start;
}

void take_scheduler_counters(WorkerPerfRecord& record, const SchedulerCounters& now, SchedulerCounters& seen) {
    add_delta(record.replaced_moves, now.moves_replaced, seen.moves_replaced);
    add_delta(record.mouse_merged, now.mouse_merged, seen.mouse_merged);
    add_delta(record.cancelled_moves, now.stop_cancelled_moves, seen.stop_cancelled_moves);
    add_delta(record.reset_cancelled_counts, now.reset_cancelled_counts, seen.reset_cancelled_counts);
    add_delta(record.reset_cancelled_frames, now.reset_cancelled_frames, seen.reset_cancelled_frames);
    add_delta(record.split_reports, now.split_reports, seen.split_reports);
    add_delta(record.gate_waits, now.gate_waits, seen.gate_waits);
}

std::string perf_line(const WorkerPerfRecord& r, const MailboxReading& mailbox, std::uint64_t trace_dropped,
                      std::string_view ts) {
    json::Value metrics = json::Value::object();
    const auto put = [&metrics](std::string name, json::Value value) {
        json::map_insert(metrics, std::move(name), std::move(value));
    };
    put("hid.worker.report", count_metric(r.reports));
    for (std::size_t i = 0; i < kPerfKinds; ++i) {
        const std::string kind(kKindNames[i]);
        put("hid.worker.report." + kind, count_metric(r.reports_by[i]));
        put("hid.worker.queue.wait." + kind + ".ms", timing_metric(r.queue_wait_by[i]));
        put("hid.worker.send." + kind + ".ms", timing_metric(r.send_by[i]));
    }
    put("hid.stream.drop.touchMove", count_metric(r.stream_drops));
    const double drop_avg = r.drop_depth_count == 0 ? 0.0
                                                    : round3(static_cast<double>(r.drop_depth_total) /
                                                             static_cast<double>(r.drop_depth_count));
    put("hid.stream.drop.touchMove.queueDepth", stat(json::Value(drop_avg), json::Value(r.drop_depth_count),
                                                     json::Value(r.drop_depth_max), json::Value(r.drop_depth_total)));
    put("hid.worker.queue.wait.ms", timing_metric(r.queue_wait));
    put("hid.worker.send.ms", timing_metric(r.send));
    constexpr std::array<std::string_view, 3> over{"over1ms", "over3ms", "over5ms"};
    for (std::size_t i = 0; i < over.size(); ++i) {
        put("hid.worker.queue.wait." + std::string(over[i]), count_metric(r.queue_wait_over[i]));
        put("hid.worker.send." + std::string(over[i]), count_metric(r.send_over[i]));
    }
    put("hid.worker.queue.depth", level_metric(static_cast<double>(mailbox.depth)));
    put("hid.worker.queue.peak", level_metric(static_cast<double>(mailbox.peak)));
    put("hid.worker.move.normal", count_metric(r.normal_moves));
    put("hid.worker.move.barrier", count_metric(r.barrier_moves));
    put("hid.worker.move.gateWaits", count_metric(r.gate_waits));
    put("hid.worker.move.spacing.ms", timing_metric(r.move_spacing));
    put("hid.worker.move.replaced", count_metric(r.replaced_moves));
    put("hid.worker.move.intervalUs", level_metric(pace_micros(r.move_pacing, false)));
    put("hid.worker.move.slackUs", level_metric(pace_micros(r.move_pacing, true)));
    put("hid.worker.stop.cancelledMoves", count_metric(r.cancelled_moves));
    put("hid.worker.mouse.merged", count_metric(r.mouse_merged));
    put("hid.worker.mouse.splitReports", count_metric(r.split_reports));
    put("hid.worker.mouse.resetCancelledCounts", count_metric(r.reset_cancelled_counts));
    put("hid.worker.mouse.resetCancelledFrames", count_metric(r.reset_cancelled_frames));
    put("hid.worker.send.retryAttempts", count_metric(r.retry_attempts));
    put("hid.worker.timer.degradedWaits", count_metric(r.degraded_waits));
    put("hid.worker.trace.diagDropped", count_metric(trace_dropped));
    return json::to_string(json::map_object({{"kind", json::Value("runtime-perf")},
                                             {"metrics", std::move(metrics)},
                                             {"ts", json::Value(std::string(ts))}}));
}

bool flush_perf(WorkerPerfRecord& record, HidQueueCounters& counters, Instant now, bool force,
                const PerfOutput& output) {
    if (counters.dropped_moves.load(std::memory_order_relaxed) == 0 && record.reports == 0 &&
        record.cancelled_moves == 0) {
        record.last_flush_at = now;
        return false;
    }
    if (record.last_flush_at && !force &&
        (now < *record.last_flush_at || now - *record.last_flush_at < std::chrono::seconds(1))) {
        return false;
    }
    record.last_flush_at = now;

    MailboxReading mailbox;
    mailbox.depth = counters.depth.load(std::memory_order_acquire);
    mailbox.peak = std::max(counters.peak_depth.exchange(mailbox.depth, std::memory_order_acq_rel), mailbox.depth);
    const std::uint64_t drops = counters.dropped_moves.exchange(0, std::memory_order_acq_rel);
    record.stream_drops += drops;
    record.drop_depth_total += counters.depth_sum_at_drops.exchange(0, std::memory_order_acq_rel);
    record.drop_depth_max = std::max(record.drop_depth_max,
                                     counters.peak_depth_at_drops.exchange(0, std::memory_order_acq_rel));
    record.drop_depth_count += record.stream_drops;

    const std::string line = perf_line(record, mailbox, output.trace_dropped ? output.trace_dropped() : 0,
                                       output.timestamp ? output.timestamp() : std::string());
    if (output.append) {
        if (auto appended = output.append(line); !appended) {
            VOKTA_LOG_TRACE(kLogTarget, "append hid worker perf failed", {"e", appended.error()});
        }
    }
    record.reset_interval();
    return true;
}

}  // namespace vokta::hid_session
