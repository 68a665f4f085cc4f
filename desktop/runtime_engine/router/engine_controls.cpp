#include "desktop/runtime_engine/router/engine_controls.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/numeric.hpp"
#include "desktop/runtime_engine/router/native_capture_request.hpp"

namespace vokta::runtime_engine::router {

namespace {

using engine_bridge::NativeMotionRecord;

bool add_overflows(std::int64_t a, std::int64_t b, std::int64_t& out) { return __builtin_add_overflow(a, b, &out); }

// Round half away from zero to whole counts; NaN is 0, values past the range saturate.
std::int64_t whole_counts(double value) { return common::saturating_cast<std::int64_t>(std::round(value)); }

// A percent step of `counts` mouse counts over a frame side; 0 without a usable side.
double percent_step(std::int64_t counts, double gain, double side) {
    return side > 0 ? static_cast<double>(counts) * gain / side * 100.0 : 0.0;
}

// Moves the pointer; the held cursor tap follows. False when the pointer did not change.
bool pointer_step(EngineState& state, PercentPoint to) {
    if (!set_pointer(state, to.x, to.y)) {
        return false;
    }
    if (state.cursor_tap_down) {
        if (state.io_trace->on()) {
            state.io_trace->post_pointer({"move", state.pointer.x, state.pointer.y, trace_now(state)});
        }
        state.core->cursor_move(state.pointer.x, state.pointer.y);
    }
    return true;
}

void deliver_passthrough(EngineState& state, const NativeMotionRecord& batch) {
    const engine_bridge::EngineSettings& settings = state.settings;
    if (settings.target_ios) {
        const double s = settings.cursor_sensitivity;
        set_pointer(state, state.pointer.x + percent_step(batch.dx, s, state.frame_width),
                    state.pointer.y + percent_step(batch.dy, s, state.frame_height));
        if (state.mouse_enabled) {
            state.host->send_pointer_report(pointer_report(state.mouse_buttons, state.pointer, 0));
        }
        return;
    }
    const double s = std::isfinite(settings.passthrough_sensitivity) ? settings.passthrough_sensitivity : 1.0;
    const double rx = state.passthrough_remainder.dx + s * static_cast<double>(batch.dx);
    const double ry = state.passthrough_remainder.dy + s * static_cast<double>(batch.dy);
    const std::int64_t ix = whole_counts(rx);
    const std::int64_t iy = whole_counts(ry);
    state.passthrough_remainder = {rx - static_cast<double>(ix), ry - static_cast<double>(iy)};
    if ((ix != 0 || iy != 0) && state.mouse_enabled) {
        state.host->queue_mouse_motion(state.mouse_buttons, {ix, iy, 0, 0});
    }
}

// Delivers the batch to its owner: true when delivered, false for zero-net.
bool deliver(EngineState& state, const NativeMotionRecord& batch) {
    const bool still = batch.dx == 0 && batch.dy == 0;
    switch (state.motion_owner) {
        case MotionOwner::aiming:
            if (still) {
                return false;
            }
            state.core->motion(static_cast<double>(batch.dx), static_cast<double>(batch.dy));
            return true;
        case MotionOwner::passthrough:
            if (still) {
                return false;
            }
            deliver_passthrough(state, batch);
            return true;
        case MotionOwner::cursor: {
            const double s = state.settings.cursor_sensitivity;
            if (s != 1.0) {
                if (still) {
                    return false;
                }
                return pointer_step(state, {state.pointer.x + percent_step(batch.dx, s, state.frame_width),
                                            state.pointer.y + percent_step(batch.dy, s, state.frame_height)});
            }
            if (!batch.sample) {
                return false;
            }
            if (batch.sample->revision < state.min_motion_revision) {
                ++state.stats.stale_snapshots;
                return false;
            }
            return pointer_step(state, {batch.sample->x, batch.sample->y});
        }
        case MotionOwner::none: break;
    }
    return false;
}

void trace_flush(EngineState& state, const NativeMotionRecord& batch, bool barrier, FlushOutcome outcome, Instant now) {
    if (!state.io_trace->on()) {
        return;
    }
    state.io_trace->post_motion_flush({now, batch.first, batch.last, std::string(owner_text(state.motion_owner)),
                                       barrier ? "barrier" : "normal", std::string(flush_outcome_text(outcome)),
                                       batch.dx, batch.dy, batch.samples});
}

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}

void suppress_routes(EngineState& state, InputKind kind) {
    for (auto& [code, stored] : state.key_routes) {
        if (code.kind == kind) {
            stored = routes::Suppressed{};
        }
    }
}

json::Value reason_list(std::uint8_t reasons) {
    json::Value list = json::Value::array();
    for (std::uint8_t i = 0; i < engine_bridge::control_reason_count; ++i) {
        const auto reason = static_cast<engine_bridge::ControlReason>(i);
        if ((reasons & engine_bridge::reason_bit(reason)) != 0) {
            list.push_back(std::string(engine_bridge::reason_text(reason)));
        }
    }
    return list;
}

}  // namespace

std::string_view flush_outcome_text(FlushOutcome outcome) {
    switch (outcome) {
        case FlushOutcome::barrier: return "barrier";
        case FlushOutcome::normal: return "normal";
        case FlushOutcome::zero_net: return "zero_net";
        case FlushOutcome::cleared: break;
    }
    return "cleared";
}

void coalesce_motion(EngineState& state, const NativeMotionRecord& record, Instant now) {
    if (state.pending_motion && state.pending_motion->revision == record.revision) {
        NativeMotionRecord& batch = *state.pending_motion;
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::uint32_t samples = 0;
        if (!add_overflows(batch.dx, record.dx, dx) && !add_overflows(batch.dy, record.dy, dy) &&
            !__builtin_add_overflow(batch.samples, record.samples, &samples)) {
            batch.dx = dx;
            batch.dy = dy;
            batch.samples = samples;
            batch.last = record.last;
            if (record.sample) {
                batch.sample = record.sample;
            }
            return;
        }
    }
    if (state.pending_motion) {
        flush_motion(state, true, now);
    }
    state.pending_motion = record;
}

std::optional<FlushOutcome> flush_motion(EngineState& state, bool barrier, Instant now) {
    if (!state.pending_motion) {
        return std::nullopt;
    }
    const NativeMotionRecord batch = *std::exchange(state.pending_motion, std::nullopt);
    FlushOutcome outcome = FlushOutcome::cleared;
    if (state.motion_owner == MotionOwner::none) {
        ++state.stats.cleared_batches;
        state.motion_gate.mark(now);
    } else if (deliver(state, batch)) {
        if (barrier) {
            ++state.stats.barrier_batches;
            state.motion_gate.mark(now);
            outcome = FlushOutcome::barrier;
        } else {
            ++state.stats.normal_batches;
            state.motion_gate.next_deadline(now);
            outcome = FlushOutcome::normal;
        }
    } else {
        ++state.stats.zero_net_batches;
        state.motion_gate.mark(now);
        outcome = FlushOutcome::zero_net;
    }
    trace_flush(state, batch, barrier, outcome, now);
    return outcome;
}

void apply_control(EngineState& state, const engine_bridge::EngineControl& control, Instant now) {
    const bool all = control.scope == engine_bridge::ControlScope::all;
    state.barrier_mouse = std::max(state.barrier_mouse, control.barrier);
    if (all) {
        state.barrier_all = std::max(state.barrier_all, control.barrier);
    }
    release_scope(state, all, now);
    state.io_trace->record_event("native_cancel",
                                 json::map_object({{"scope", std::string(engine_bridge::scope_text(control.scope))},
                                                   {"reasons", reason_list(control.reasons)},
                                                   {"cutoff", control.barrier}}));
    sync_native_capture(state, now);
}

void release_scope(EngineState& state, bool all, Instant now) {
    if (state.pending_motion) {
        state.motion_gate.mark(now);
        for (const std::int64_t counts : {state.pending_motion->dx, state.pending_motion->dy}) {
            if (__builtin_add_overflow(state.stats.cancelled_counts, magnitude(counts),
                                       &state.stats.cancelled_counts)) {
                state.stats.cancelled_counts = std::numeric_limits<std::uint64_t>::max();
            }
        }
        state.pending_motion.reset();
    }
    if (!all) {
        release_cursor_tap(state);
        release_mouse(state);
        state.io_trace->post_release("mouse", trace_now(state));
        state.core->release_device(mappers::Device::mouse);
        std::erase_if(state.key_routes, [](const auto& entry) { return entry.first.kind == InputKind::button; });
        return;
    }
    release_passthrough_keyboard(state);
    release_mouse(state);
    release_cursor_tap(state);
    if (state.app_cursor_running) {
        state.app_cursor_running = false;
        state.host->stop_app_cursor();
    }
    state.io_trace->post_release("all", trace_now(state));
    state.core->release_all();
    state.key_routes.clear();
}

void toggle_mode(EngineState& state, ModeSide side) {
    const bool mouse = side == ModeSide::mouse;
    if (mouse) {
        state.mouse_passthrough = !state.mouse_passthrough;
        release_mouse(state);
        release_cursor_tap(state);
    } else {
        state.keyboard_passthrough = !state.keyboard_passthrough;
        release_passthrough_keyboard(state);
    }
    state.io_trace->post_release(mouse ? "mouse" : "keyboard", trace_now(state));
    state.core->release_device(mouse ? mappers::Device::mouse : mappers::Device::keyboard);
    suppress_routes(state, mouse ? InputKind::button : InputKind::key);
    if (mouse) {
        apply_app_cursor_rule(state, AppCursorForm::full);
        apply_pointer_mirror_rule(state);
    }
    state.ui_dirty = true;
}

void release_cursor_tap(EngineState& state) {
    if (!state.cursor_tap_down) {
        return;
    }
    state.cursor_tap_down = false;
    if (state.io_trace->on()) {
        state.io_trace->post_pointer({"up", 0, 0, trace_now(state)});
    }
    state.core->cursor_up();
    bool enabled = false;
    if (auto mirror = state.pointer_ruzadi->try_borrow()) {
        mirror->pressed = false;
        enabled = mirror->enabled;
    }
    if (!aiming_active(state) && enabled) {
        const context::PixelPoint at = state.core->pointer();
        mirror_send(*state.pointer_ruzadi, {at.x, at.y});
    }
}

}  // namespace vokta::runtime_engine::router
