#include "desktop/runtime_engine/router/io_trace_cell.hpp"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::router {

json::Value finite_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(); }

void IoTraceCell::set_enabled(bool on) {
    if (on == on_) {
        return;
    }
    on_ = on;
    if (writer_) {
        writer_->set_enabled(on);
    }
}

void IoTraceCell::record_event(std::string_view name, const json::Value& fields) {
    if (on()) {
        writer_->record_event(name, fields);
    }
}

void IoTraceCell::record_scalar_event(std::string_view name, const json::ScalarFields& fields) {
    if (on()) {
        writer_->record_scalar_event(name, fields);
    }
}

void IoTraceCell::record_input(InputTraceMessage message) {
    if (on()) {
        writer_->record_input(std::move(message));
    }
}

void IoTraceCell::record_route(std::string_view name, std::uint8_t source, bool down) {
    if (on()) {
        writer_->record_route(name, source, down);
    }
}

void IoTraceCell::record_mark(std::string_view text) {
    if (on()) {
        writer_->record_mark(text);
    }
}

void IoTraceCell::record_value(std::string_view name, double x, double y) {
    if (on()) {
        writer_->record_value(name, x, y);
    }
}

void IoTraceCell::record_meta(json::Value value) {
    if (on()) {
        writer_->record_meta(std::move(value));
    }
}

void IoTraceCell::post_pointer(PointerTraceMessage message) {
    if (on()) {
        writer_->post_pointer(std::move(message));
    }
}

void IoTraceCell::post_wheel(double value, Instant at) {
    if (on()) {
        writer_->post_wheel(value, at);
    }
}

void IoTraceCell::post_release(std::string_view scope, Instant at) {
    if (on()) {
        writer_->post_release(scope, at);
    }
}

void IoTraceCell::post_motion_flush(MotionFlushMessage message) {
    if (on()) {
        writer_->post_motion_flush(std::move(message));
    }
}

void IoTraceCell::record_touch(std::string name, std::uint64_t owner, json::Value fields) {
    if (on()) {
        writer_->record_touch(std::move(name), owner, std::move(fields));
    }
}

void IoTraceCell::post_touch_output(engine_bridge::TouchOutputMessage message) {
    if (on()) {
        writer_->post_touch_output(std::move(message));
    }
}

void IoTraceCell::post_pointer_mirror(const pointer_mirror::PointerMirrorEntry& entry) {
    if (on()) {
        writer_->post_pointer_mirror(entry);
    }
}

}  // namespace vokta::runtime_engine::router
