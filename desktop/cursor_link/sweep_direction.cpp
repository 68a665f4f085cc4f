// One direction of the mapping self-test sweep: readiness, the taps and their landings, the
// tail probe, the grades and the attempt's records.
#include <algorithm>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/cal_reports.hpp"
#include "desktop/cursor_link/sweep_run.hpp"

namespace vokta::cursor_link {
namespace {

constexpr std::string_view kChannelClosed = "self_test_channel_closed";

void emit_sweep_progress(const SweepContext& context, const DirectionRun& run, std::string_view phase,
                         std::uint64_t point_index) {
    json::Value progress = json::Value::object();
    progress["sweepId"] = context.sweep_id;
    progress["phase"] = phase;
    progress["direction"] = direction_word(run.direction);
    progress["directionIndex"] = run.direction_index;
    progress["directionTotal"] = 3;
    progress["pointIndex"] = point_index;
    progress["pointTotal"] = run.point_total;
    progress["overallCompleted"] = context.completed;
    progress["overallTotal"] = run.overall_total;
    if (context.ports.emit) context.ports.emit(kSweepProgressEvent, json::to_string(progress));
}

// The members every readiness report carries, from the display it describes.
ReadyReport report_of(const RawTestDisplay& display, const std::string& raw, std::uint32_t ready_seq,
                      std::int32_t requested, std::uint64_t at_ms) {
    ReadyReport r;
    r.raw = raw;
    r.w_px = display.w_px;
    r.h_px = display.h_px;
    r.rotation = display.rotation;
    r.cap_w = display.cap_w;
    r.cap_h = display.cap_h;
    r.display_id = display.display_id;
    r.requested_display_id = requested;
    r.ready_seq = ready_seq;
    r.at_ms = at_ms;
    return r;
}

ReadyReport report_from(const RawTestGeometry& g, std::int32_t requested, std::uint64_t at_ms) {
    ReadyReport r = report_of(g.display, g.raw, g.ready_seq, requested, at_ms);
    r.window_bounds = g.window_bounds;
    r.real_metrics = g.real_metrics;
    r.selected_source = g.selected_source;
    r.resource_orientation = g.resource_orientation;
    r.degraded = g.degraded;
    return r;
}

ReadyReport report_from(const CalRawTestReady& legacy, std::int32_t requested, std::uint64_t at_ms) {
    ReadyReport r = report_of(legacy.display, legacy.raw, legacy.ready_seq, requested, at_ms);
    r.degraded = {"legacy_app"};
    r.legacy = true;
    return r;
}

// A capture error's text, when the record is one.
std::optional<std::string> capture_error(const CalRecord& record, const SweepContext& context) {
    if (!std::holds_alternative<CalRawTestError>(record.report)) return std::nullopt;
    const auto observed = match_sweep_hit(record, 0, context.raw_test_started, context.ports.clock->now());
    return std::get<SweepError>(observed).text;
}

enum class Received : std::uint8_t { Record, TimeOver, Closed };

// The next record before the deadline, telling a closed inbox from the time running out.
Received receive_until(SweepContext& context, Instant deadline, std::optional<CalRecord>& out) {
    while (true) {
        out = context.ports.receive(context.inbox, deadline);
        if (out) return Received::Record;
        if (context.inbox.closed() && context.inbox.size() == 0) return Received::Closed;
        if (context.ports.clock->now() >= deadline) return Received::TimeOver;
    }
}

struct Landed {
    TapLanding landing;
};
struct Terminal {
    std::string text;
};
struct Foreign {};
using HitClass = std::variant<Foreign, Landed, Terminal>;

HitClass classify(const CalRecord& record, const SweepContext& context, SweepDirection direction) {
    const auto observed = match_sweep_hit(record, static_cast<int>(direction), context.raw_test_started,
                                          context.ports.clock->now());
    if (const auto* error = std::get_if<SweepError>(&observed)) return Terminal{error->text};
    const auto* hit = std::get_if<SweepHit>(&observed);
    if (hit == nullptr) return Foreign{};
    TapLanding landing;
    landing.raw_x = hit->hit.raw_x;
    landing.raw_y = hit->hit.raw_y;
    landing.x = hit->hit.x;
    landing.y = hit->hit.y;
    landing.device_id = hit->hit.device_id;
    landing.source = hit->hit.source;
    landing.tool_type = hit->hit.tool_type;
    landing.pointer_count = hit->hit.pointer_count;
    landing.event_time_ms = hit->hit.event_time_ms;
    landing.down_time_ms = hit->hit.down_time_ms;
    landing.at_ms = hit->elapsed_ms;
    return Landed{landing};
}

std::string some(std::optional<std::int64_t> value) {
    return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

void log_point(const SweepContext& context, const SweepPoint& point, std::string_view word,
               const std::vector<SweepPoint>& earlier) {
    std::optional<std::int64_t> land;
    std::optional<std::int64_t> rtt;
    std::optional<std::int64_t> drift;
    if (point.state == LandingState::InTime && point.landing) {
        const auto& l = *point.landing;
        land = static_cast<std::int64_t>(l.at_ms);
        rtt = l.at_ms > point.emit.at_ms ? static_cast<std::int64_t>(l.at_ms - point.emit.at_ms) : 0;
        const auto first_landed = std::ranges::find(earlier, LandingState::InTime, &SweepPoint::state);
        const std::uint64_t first_event = first_landed != earlier.end() ? first_landed->landing->event_time_ms
                                                                        : l.event_time_ms;
        const std::uint64_t first_emit = earlier.empty() ? point.emit.at_ms : earlier.front().emit.at_ms;
        drift = (static_cast<std::int64_t>(l.event_time_ms) - static_cast<std::int64_t>(first_event)) -
                (static_cast<std::int64_t>(point.emit.at_ms) - static_cast<std::int64_t>(first_emit));
    }
    context.ports.log("PC", "raw self-test point #" + std::to_string(point.index) + " dir=" + std::string(word) +
                                " hit=" + (land ? "true" : "false") + " emitAtMs=" + std::to_string(point.emit.at_ms) +
                                " landAtMs=" + some(land) + " rttMs=" + some(rtt) + " phoneDriftMs=" + some(drift) +
                                " budgetMs=" + std::to_string(kHitWindow.count()));
}

// A hit that came after its point's window belongs to the point before, if that one had none.
void credit_late_hit(const SweepContext& context, const TapLanding& landing, std::vector<SweepPoint>& points) {
    if (points.empty() || points.back().state != LandingState::None) {
        context.ports.log("PC", "raw self-test orphan DOWN ignored");
        return;
    }
    SweepPoint& last = points.back();
    const std::uint64_t lag = landing.at_ms > last.emit.at_ms ? landing.at_ms - last.emit.at_ms : 0;
    context.ports.log("PC", "raw self-test late hit -> point #" + std::to_string(last.index) +
                                " lagMs=" + std::to_string(lag) + " budgetMs=" + std::to_string(kHitWindow.count()));
    last.landing = landing;
    last.landing->late = true;
    last.state = LandingState::Late;
}

// Hits waiting before the next tap.
std::optional<std::string> take_late_hits(SweepContext& context, SweepDirection direction,
                                          std::vector<SweepPoint>& points) {
    while (auto record = context.ports.receive(context.inbox, context.ports.clock->now())) {
        const HitClass hit = classify(*record, context, direction);
        if (const auto* terminal = std::get_if<Terminal>(&hit)) return terminal->text;
        if (const auto* landed = std::get_if<Landed>(&hit)) credit_late_hit(context, landed->landing, points);
    }
    return std::nullopt;
}

// The latest moment, on the session's clock, at which the hit's touch-down can have happened:
// every earlier landing reached the desktop after its own touch-down, and the phone's clock
// tells how much later this touch-down came. None without an earlier landing to go by.
std::optional<std::uint64_t> latest_touch_down_ms(const TapLanding& hit, const std::vector<SweepPoint>& points) {
    std::optional<std::uint64_t> latest;
    for (const SweepPoint& earlier : points) {
        if (!earlier.landing || earlier.landing->down_time_ms >= hit.down_time_ms) continue;
        const std::uint64_t later_by = hit.down_time_ms - earlier.landing->down_time_ms;
        if (later_by > std::numeric_limits<std::uint64_t>::max() - earlier.landing->at_ms) continue;
        const std::uint64_t bound = earlier.landing->at_ms + later_by;
        if (!latest || bound < *latest) latest = bound;
    }
    return latest;
}

}  // namespace

std::expected<std::optional<ReadyReport>, std::string> await_tail_report(SweepContext& context,
                                                                         SweepDirection direction,
                                                                         std::int32_t requested_display_id) {
    const Instant deadline = context.ports.clock->now() + kTailWait;
    const std::string_view word = direction_word(direction);
    while (true) {
        std::optional<CalRecord> record;
        switch (receive_until(context, deadline, record)) {
            case Received::TimeOver: return std::optional<ReadyReport>();
            case Received::Closed: return std::unexpected(std::string(kChannelClosed));
            case Received::Record: break;
        }
        if (auto error = capture_error(*record, context)) return std::unexpected(std::move(*error));
        const auto* tail = std::get_if<CalRawTestGeom>(&record->report);
        if (tail == nullptr || tail->geometry.display.target != word) continue;
        return std::optional(report_from(tail->geometry, requested_display_id,
                                         sweep_ms_since(context.raw_test_started, context.ports.clock->now())));
    }
}

std::expected<DirectionResult, std::string> run_sweep_direction(SweepContext& context, const DirectionRun& run) {
    const SweepPorts& ports = context.ports;
    const std::string_view word = direction_word(run.direction);
    while (ports.receive(context.inbox, ports.clock->now())) {
    }
    if (auto turned = ports.set_orientation(word); !turned) return std::unexpected(turned.error());
    emit_sweep_progress(context, run, "waitingReady", 0);

    DirectionResult result;
    DirectionAttempt& attempt = result.attempt;
    attempt.direction = run.direction;
    attempt.attempt = run.attempt;
    const Instant ready_deadline = ports.clock->now() + kReadyWait;
    while (true) {
        std::optional<CalRecord> record;
        switch (receive_until(context, ready_deadline, record)) {
            case Received::TimeOver: return std::unexpected(std::string("ready_timeout"));
            case Received::Closed: return std::unexpected(std::string(kChannelClosed));
            case Received::Record: break;
        }
        if (auto error = capture_error(*record, context)) return std::unexpected(std::move(*error));
        const std::uint64_t at_ms = sweep_ms_since(context.raw_test_started, ports.clock->now());
        if (const auto* ready = std::get_if<CalRawTestReady2>(&record->report)) {
            if (ready->geometry.display.target != word) continue;
            attempt.ready = report_from(ready->geometry, run.requested_display_id, at_ms);
            break;
        }
        if (const auto* legacy = std::get_if<CalRawTestReady>(&record->report)) {
            if (legacy->display.target != word) continue;
            attempt.ready = report_from(*legacy, run.requested_display_id, at_ms);
            break;
        }
    }
    {
        const auto fields = context.link.state().lock();
        if (fields->display.display_state_doc) attempt.dstate = fields->display.display_state_doc->document;
    }
    attempt.geometry = resolve_target_geometry(document_or_null(attempt.dstate), attempt.ready, run.preferred);
    if (auto written = context.artifact.write_attempt("ready", attempt); !written) {
        return std::unexpected(written.error());
    }

    std::vector<SweepPoint>& points = result.points;
    for (std::size_t n = 0; n < run.plan->size(); ++n) {
        if (context.cancel.load() || sweep_budget_spent(context.raw_test_started, context.ports.clock->now())) break;
        if (auto terminal = take_late_hits(context, run.direction, points))
            return std::unexpected(std::move(*terminal));
        emit_sweep_progress(context, run, "scanning", n + 1);
        const auto [x_pct, y_pct] = (*run.plan)[n];
        const Instant tapped_at = ports.clock->now();
        auto emit = ports.tap(x_pct, y_pct, n);
        if (!emit) return std::unexpected(emit.error());
        SweepPoint point;
        point.index = n;
        point.attempt = run.attempt;
        point.direction = run.direction;
        point.emit = *emit;
        const Instant window_end = tapped_at + kHitWindow;
        while (true) {
            std::optional<CalRecord> record;
            const Received got = receive_until(context, window_end, record);
            if (got == Received::Closed) return std::unexpected(std::string(kChannelClosed));
            if (got == Received::TimeOver) break;
            const HitClass hit = classify(*record, context, run.direction);
            if (const auto* terminal = std::get_if<Terminal>(&hit)) return std::unexpected(terminal->text);
            if (const auto* landed = std::get_if<Landed>(&hit)) {
                // A touch-down from before this tap was sent is a late report of an earlier one.
                const auto touched = latest_touch_down_ms(landed->landing, points);
                if (touched && *touched < point.emit.at_ms) {
                    credit_late_hit(context, landed->landing, points);
                    continue;
                }
                point.landing = landed->landing;
                point.state = LandingState::InTime;
                break;
            }
        }
        log_point(context, point, word, points);
        points.push_back(std::move(point));
        ++context.completed;
        if (points.back().state == LandingState::InTime) (void)ports.pause(context.cancel, kLandedPause);
    }

    if (!context.cancel.load()) {
        emit_sweep_progress(context, run, "geometryProbe", run.point_total);
        if (auto probed = ports.cal_request("GEOM_PROBE", "phase=tail"); !probed) {
            return std::unexpected(probed.error());
        }
        auto tail = await_tail_report(context, run.direction, run.requested_display_id);
        if (!tail) return std::unexpected(tail.error());
        if (*tail) {
            attempt.tail = std::move(**tail);
            if (auto written = context.artifact.write_attempt("geom", attempt); !written) {
                return std::unexpected(written.error());
            }
        } else {
            attempt.ready.degraded.emplace_back("geom_probe_unavailable");
        }
    }

    for (SweepPoint& point : points) {
        point.check = check_tap(attempt, point);
        if (auto written = context.artifact.write_point(point); !written) return std::unexpected(written.error());
    }
    (void)context.artifact.flush();
    return result;
}

}  // namespace vokta::cursor_link
