#include "desktop/diagnostics/io_trace/trace_lines.hpp"

#include <bit>
#include <chrono>
#include <cmath>
#include <span>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/webview/io_trace_stats.hpp"

namespace vokta::io_trace {

namespace {

using json::map_insert;
using json::Value;

Value number(double value) { return std::isfinite(value) ? Value(value) : Value(); }

double rounded_ms(std::chrono::nanoseconds span) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(span);
    const auto nanos = (span - secs).count();
    const double v = (static_cast<double>(secs.count()) + static_cast<double>(nanos) / 1e9) * 1000.0;
    return std::round(v * 1000.0) / 1000.0;
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
        out |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return out;
}

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint16_t out = 0;
    for (std::size_t i = 0; i < 2 && at + i < bytes.size(); ++i) {
        out = static_cast<std::uint16_t>(out | (bytes[at + i] << (8 * i)));
    }
    return out;
}

std::uint8_t byte_at(std::span<const std::uint8_t> bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

Value base(std::string_view dir, std::string_view kind, Value t) {
    return json::map_object({{"dir", std::string(dir)}, {"kind", std::string(kind)}, {"t", std::move(t)}});
}

Value whole_micros(std::chrono::nanoseconds span) {
    if (span.count() < 0) {
        return Value(std::uint64_t{0});
    }
    return Value(static_cast<std::uint64_t>(span.count() / 1000));
}

std::string_view device_name(std::uint16_t device) {
    switch (device) {
        case 1: return "keyboard";
        case 2: return "mouse";
        case 3: return "touch";
        case 5: return "pen";
        default: return "other";
    }
}

struct LineBuilder {
    Instant start;
    const platform::WallClock& wall;

    Value t(Instant at) const { return Value(time_value(at, start)); }

    Value operator()(const KeyRecord& r) const {
        Value line = base("in", "key", t(r.at));
        map_insert(line, "down", r.down);
        map_insert(line, "key", r.key);
        map_insert(line, "src", r.src_is_mouse ? "mouse" : "keyboard");
        return line;
    }
    Value operator()(const WheelRecord& r) const {
        Value line = base("in", "wheel", t(r.at));
        map_insert(line, "deltaY", number(r.delta_y));
        return line;
    }
    Value operator()(const MotionRecord& r) const {
        Value line = base("in", "motion", t(r.at));
        map_insert(line, "dx", number(r.dx));
        map_insert(line, "dy", number(r.dy));
        if (r.stats) {
            using runtime_engine::webview::MotionInstant;
            merge_fields(line, runtime_engine::webview::io_trace_stats(*r.stats, MotionInstant::from(r.at),
                                                                       MotionInstant::from(start)));
        }
        return line;
    }
    Value operator()(const CursorPosRecord& r) const {
        Value line = base("in", "cursorPos", t(r.at));
        map_insert(line, "x", number(r.x));
        map_insert(line, "y", number(r.y));
        return line;
    }
    Value operator()(const CursorTapRecord& r) const {
        Value line = base("in", "cursorTap", t(r.at));
        map_insert(line, "tap", r.tap);
        map_insert(line, "x", number(r.x));
        map_insert(line, "y", number(r.y));
        return line;
    }
    Value operator()(const ReleaseRecord& r) const {
        Value line = base("in", "release", t(r.at));
        map_insert(line, "scope", r.scope);
        return line;
    }
    Value operator()(const OwnedEventRecord& r) const {
        Value line = base("evt", r.kind, t(r.at));
        map_insert(line, "owner", r.owner);
        merge_fields(line, r.fields);
        return line;
    }
    Value operator()(const EventRecord& r) const {
        Value line = base("evt", r.kind, t(r.at));
        merge_fields(line, r.fields);
        return line;
    }
    Value operator()(const ScalarEventRecord& r) const {
        Value line = base("evt", r.kind, t(r.at));
        r.fields.merge_into(line);
        return line;
    }
    Value operator()(const ProfileRecord& r) const {
        Value line = base("meta", "profile", t(r.at));
        map_insert(line, "profile", r.profile);
        map_insert(line, "tsMs", wall_ms(wall));
        return line;
    }
    Value operator()(const TouchOutRecord& r) const {
        Value line = r.ten_contact ? ten_contact(r) : single_contact(r);
        hid_fields(line, start, r.hid);
        return line;
    }
    Value single_contact(const TouchOutRecord& r) const {
        Value line = base("out", "touch", t(r.at));
        const std::uint32_t x = le32(r.report.bytes(), 2);
        const std::uint32_t y = le32(r.report.bytes(), 6);
        map_insert(line, "count", byte_at(r.report.bytes(), 10));
        map_insert(line, "id", byte_at(r.report.bytes(), 1));
        map_insert(line, "tip", byte_at(r.report.bytes(), 0) != 0);
        map_insert(line, "x", x);
        map_insert(line, "xPct", percent(x));
        map_insert(line, "y", y);
        map_insert(line, "yPct", percent(y));
        return line;
    }
    Value ten_contact(const TouchOutRecord& r) const {
        Value line = base("out", "touch_ios", t(r.at));
        Value points = Value::array();
        Value ids = Value::array();
        for (std::size_t i = 0; i < 10; ++i) {
            const std::size_t at = i * 5;
            const std::uint8_t flags = byte_at(r.report.bytes(), at);
            if ((flags & 1U) == 0) {
                continue;
            }
            const std::uint16_t x = le16(r.report.bytes(), at + 1);
            const std::uint16_t y = le16(r.report.bytes(), at + 3);
            const std::uint64_t id = flags >> 4U;
            Value aux;
            if (r.composer) {
                aux = r.composer->aux_id.has_value() && *r.composer->aux_id == id;
            }
            points.push_back(json::map_object(
                {{"aux", std::move(aux)}, {"id", id}, {"x", x}, {"xPct", percent(x)}, {"y", y}, {"yPct", percent(y)}}));
            ids.push_back(static_cast<std::uint64_t>(i));
        }
        map_insert(line, "count", static_cast<std::uint64_t>(points.size()));
        map_insert(line, "ids", std::move(ids));
        map_insert(line, "len", std::uint64_t{50});
        map_insert(line, "pts", std::move(points));
        map_insert(line, "stage", "submit_attempt");
        if (const auto& c = r.composer) {
            map_insert(line, "actualCount",
                       static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(c->down_mask))));
            map_insert(line, "auxId",
                       c->aux_id            ? Value(*c->aux_id)
                       : c->released_aux_id ? Value(*c->released_aux_id)
                                            : Value());
            map_insert(line, "auxTransition", c->aux_down ? "down" : c->released_aux_id ? "up" : "none");
            map_insert(line, "sessionGeneration", c->composer_generation);
            map_insert(line, "source", "composer");
        } else {
            for (const char* key : {"actualCount", "auxId", "auxTransition", "sessionGeneration"}) {
                map_insert(line, key, Value());
            }
            map_insert(line, "source", "unknown");
        }
        return line;
    }
    Value operator()(const PointerOutRecord& r) const {
        Value line = base("out", "pointer_ios", t(r.at));
        map_insert(line, "buttons", r.buttons);
        map_insert(line, "len", std::uint64_t{6});
        map_insert(line, "wheel", static_cast<std::int64_t>(r.wheel));
        map_insert(line, "x", r.x);
        map_insert(line, "xPct", percent(r.x));
        map_insert(line, "y", r.y);
        map_insert(line, "yPct", percent(r.y));
        hid_fields(line, start, r.hid);
        return line;
    }
    Value operator()(const HidPaceRecord& r) const {
        Value line = base("hid", "hid_pace", t(r.at));
        map_insert(line, "hiResTimer", r.hi_res_timer);
        map_insert(line, "moveIntervalUs", r.move_interval ? whole_micros(*r.move_interval) : Value());
        map_insert(line, "moveSlackUs", whole_micros(r.move_slack));
        map_insert(line, "timerLease", r.timer_lease);
        return line;
    }
    Value operator()(const HidStopCancelRecord& r) const {
        Value line = base("hid", "hid_stop_cancel", t(r.at));
        map_insert(line, "moves", r.moves);
        return line;
    }
    Value operator()(const std::unique_ptr<HidSendTrace>& boxed) const {
        if (!boxed) {
            return Value();
        }
        const HidSendTrace& r = *boxed;
        Value line = base("hid", "hid_send", t(r.begin));
        map_insert(line, "attempts", attempt_rows(r.attempts, start));
        map_insert(line, "beginT", t(r.begin));
        map_insert(line, "class", std::string(r.send_class));
        map_insert(line, "dev", std::string(device_name(r.device)));
        map_insert(line, "endT", t(r.end));
        map_insert(line, "outcome", std::string(r.outcome));
        map_insert(line, "part", r.part);
        map_insert(line, "queuedT", t(r.queued));
        map_insert(line, "reports", r.reports);
        map_insert(line, "seqFirst", r.seq_first);
        map_insert(line, "seqLast", r.seq_last);
        map_insert(line, "touch", std::string(r.touch));
        return line;
    }
    Value operator()(const std::unique_ptr<SerialWriteTrace>& boxed) const {
        if (!boxed) {
            return Value();
        }
        const SerialWriteTrace& r = *boxed;
        Value at;
        if (r.write_begin) {
            at = t(*r.write_begin);
        } else if (!r.hid.empty()) {
            at = t(r.hid.front().enqueued);
        }
        Value line = base("serial", "serial_write", std::move(at));
        map_insert(line, "bytes", r.bytes);
        map_insert(line, "frames", r.frames);
        map_insert(line, "hid", part_rows(r.hid, start));
        map_insert(line, "ok", r.ok);
        map_insert(line, "writeBeginT", r.write_begin ? t(*r.write_begin) : Value());
        map_insert(line, "writeEndT", r.write_end ? t(*r.write_end) : Value());
        return line;
    }
    Value operator()(const EdgeRecord& r) const {
        Value line = base("in", "edge", t(r.handled));
        map_insert(line, "arrT", t(r.arrived));
        map_insert(line, "dest", r.dest);
        map_insert(line, "down", r.down ? Value(*r.down) : Value());
        map_insert(line, "handleMs", duration_ms(r.arrived, r.handled));
        map_insert(line, "key", r.key);
        map_insert(line, "path", "native");
        map_insert(line, "seq", r.seq);
        map_insert(line, "src", r.src);
        hid_fields(line, start, r.hid);
        return line;
    }
    Value operator()(const NativeMotionRecord& r) const {
        Value line = base("in", "motion", t(r.at));
        map_insert(line, "ageMs", duration_ms(r.first_arrival, r.at));
        map_insert(line, "delivery", r.delivery);
        map_insert(line, "dx", r.dx);
        map_insert(line, "dy", r.dy);
        map_insert(line, "firstArrT", t(r.first_arrival));
        map_insert(line, "lastArrT", t(r.last_arrival));
        map_insert(line, "outcome", r.outcome);
        map_insert(line, "owner", r.owner);
        map_insert(line, "path", "native");
        map_insert(line, "samples", r.samples);
        return line;
    }
};

}  // namespace

double time_value(Instant at, Instant start) {
    if (at < start) {
        return -rounded_ms(start - at);
    }
    return rounded_ms(at - start);
}

double duration_ms(Instant from, Instant to) { return to < from ? 0.0 : rounded_ms(to - from); }

double percent(std::uint32_t coordinate) {
    return std::round(static_cast<double>(coordinate) / 32767.0 * 1'000'000.0) / 10'000.0;
}

void hid_fields(json::Value& line, Instant start, const HidEnqueueOutcome& outcome) {
    if (const auto* queued = std::get_if<HidQueued>(&outcome)) {
        map_insert(line, "hidEnqT", time_value(queued->at, start));
        map_insert(line, "hidSeq", queued->seq);
    } else if (const auto* dropped = std::get_if<HidDropped>(&outcome)) {
        map_insert(line, "hidDrop", std::string(dropped->reason));
    }
}

void merge_fields(json::Value& line, const json::Value& value) {
    if (!value.is_object()) {
        return;
    }
    for (const auto& [key, member] : value.items()) {
        map_insert(line, key, member);
    }
}

json::Value attempt_rows(const std::vector<HidSendAttempt>& attempts, Instant start) {
    json::Value rows = json::Value::array();
    for (const HidSendAttempt& a : attempts) {
        rows.push_back(json::map_object({{"attempt", a.attempt},
                                         {"beginT", time_value(a.begin, start)},
                                         {"endT", time_value(a.end, start)},
                                         {"ok", a.ok},
                                         {"rebuild", a.rebuild}}));
    }
    return rows;
}

json::Value part_rows(const std::vector<SerialWriteRow>& rows, Instant start) {
    json::Value out = json::Value::array();
    for (const SerialWriteRow& r : rows) {
        out.push_back(json::map_object({{"attempt", r.attempt},
                                        {"enqT", time_value(r.enqueued, start)},
                                        {"part", r.part},
                                        {"seqFirst", r.seq_first},
                                        {"seqLast", r.seq_last}}));
    }
    return out;
}

json::Value write_record(const IoTraceRecord& record, Instant start, const platform::WallClock& wall) {
    return std::visit(LineBuilder{start, wall}, record);
}

std::uint64_t wall_ms(const platform::WallClock& wall) {
    const auto since = wall.now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace vokta::io_trace
