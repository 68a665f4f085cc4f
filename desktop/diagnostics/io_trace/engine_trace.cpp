#include "desktop/diagnostics/io_trace/engine_trace.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::io_trace {

namespace router = runtime_engine::router;
namespace engine_bridge = runtime_engine::engine_bridge;

namespace {

constexpr std::string_view send_failed = "send_failed";
constexpr std::string_view coalesced = "coalesced";

HidEnqueueOutcome host_outcome(const router::HostSend& send) {
    if (!send.sent) {
        return HidNotSent{};
    }
    if (send.receipt) {
        return HidQueued{send.receipt->seq, send.receipt->handed_over};
    }
    return HidDropped{send_failed};
}

std::uint16_t le16(const std::array<std::uint8_t, 6>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

void EngineTraceWriter::record_event(std::string_view name, json::Value fields) {
    recorder_.record_event(name, std::move(fields));
}

void EngineTraceWriter::record_scalar_event(std::string_view name, const json::ScalarFields& fields) {
    recorder_.record_scalar_event(name, fields);
}

void EngineTraceWriter::record_input(router::InputTraceMessage message) {
    recorder_.record_input(message.seq, message.at, message.channel, std::move(message.name), message.down,
                           message.route, host_outcome(message.result));
}

void EngineTraceWriter::record_route(std::string_view name, std::uint8_t source, bool down) {
    recorder_.record_route(name, source == 1, down);
}

void EngineTraceWriter::record_mark(std::string_view text) { recorder_.record_mark(text); }

void EngineTraceWriter::record_value(std::string_view name, double x, double y) { recorder_.record_value(name, x, y); }

void EngineTraceWriter::record_meta(json::Value value) { recorder_.record_meta(value); }

void EngineTraceWriter::post_pointer(router::PointerTraceMessage message) {
    if (message.kind == "position") {
        recorder_.post(CursorPosRecord{message.x, message.y, message.at});
    } else {
        recorder_.post(CursorTapRecord{std::move(message.kind), message.x, message.y, message.at});
    }
}

void EngineTraceWriter::post_wheel(double value, Instant at) { recorder_.post(WheelRecord{value, at}); }

void EngineTraceWriter::post_release(std::string_view scope, Instant at) {
    recorder_.post(ReleaseRecord{std::string(scope), at});
}

void EngineTraceWriter::post_motion_flush(router::MotionFlushMessage message) {
    recorder_.post(NativeMotionRecord{message.at, message.first, message.last, std::move(message.owner),
                                      std::move(message.reason), std::move(message.outcome), message.dx, message.dy,
                                      message.samples});
}

void EngineTraceWriter::record_touch(std::string name, std::uint64_t owner, json::Value fields) {
    recorder_.record_touch(name, owner, std::move(fields));
}

void EngineTraceWriter::post_touch_output(engine_bridge::TouchOutputMessage message) {
    TouchOutRecord record{message.ten_contact, message.report, std::nullopt, message.at, HidNotSent{}};
    if (message.receipt) {
        record.hid = HidQueued{message.receipt->seq, message.receipt->handed_over};
    } else {
        record.hid = HidDropped{message.ten_contact ? coalesced : send_failed};
    }
    if (message.ten_contact && message.ios) {
        const engine_bridge::IosSubmission& ios = *message.ios;
        ComposerInfo composer;
        if (ios.contacts.aux_slot) composer.aux_id = *ios.contacts.aux_slot;
        if (ios.contacts.aux_released_slot) composer.released_aux_id = *ios.contacts.aux_released_slot;
        composer.composer_generation = ios.session_generation;
        composer.down_mask = static_cast<std::uint16_t>(ios.down_mask & 0x3FFU);
        composer.aux_down = ios.contacts.aux_added;
        record.composer = composer;
    }
    recorder_.post(std::move(record));
}

void EngineTraceWriter::post_pointer_mirror(const runtime_engine::pointer_mirror::PointerMirrorEntry& entry) {
    PointerOutRecord record{
        entry.report[0], le16(entry.report, 1), le16(entry.report, 3), static_cast<std::int8_t>(entry.report[5]),
        entry.at,        HidNotSent{}};
    if (entry.outcome >= 0) {
        record.hid = HidQueued{static_cast<std::uint64_t>(entry.outcome), entry.at};
    } else {
        record.hid = HidDropped{send_failed};
    }
    recorder_.post(std::move(record));
}

void EngineTraceWriter::post_motion(runtime_engine::webview::MotionTraceRecord record) {
    recorder_.post(MotionRecord{record.dx, record.dy, record.at, std::move(record.batch)});
}

}  // namespace vokta::io_trace
