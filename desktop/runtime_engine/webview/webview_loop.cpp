#include "desktop/runtime_engine/webview/webview_loop.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/base/precise_wait/timer_lease.hpp"
#include "desktop/runtime_engine/router/trail_sink.hpp"
#include "desktop/runtime_engine/webview/log_target.hpp"

namespace vokta::runtime_engine::webview {

namespace {

constexpr std::string_view lease_owner = "runtime-engine";

using Instant = std::chrono::steady_clock::time_point;

std::string_view source_scope(std::uint8_t source) { return source == source_mouse ? "mouse" : "keyboard"; }

std::string_view tap_name(TapKind kind) {
    switch (kind) {
        case TapKind::move: return "move";
        case TapKind::up: return "up";
        case TapKind::down: break;
    }
    return "down";
}

constexpr double no_deadline = std::numeric_limits<double>::quiet_NaN();

class WebViewEngineThread {
public:
    explicit WebViewEngineThread(WebViewLoopContext& context)
        : context_(context),
          clock_(context.engine_options.clock != nullptr ? context.engine_options.clock
                                                         : &platform::system_monotonic_clock()),
          accumulator_(context.accumulator != nullptr ? context.accumulator : &process_motion_accumulator()),
          engine_(router::new_engine(context.app, nullptr, context.engine_options)),
          motion_sink_(context.motion_trace
                           ? context.motion_trace
                           : std::dynamic_pointer_cast<MotionTraceSink>(context.app->io_trace_writer())) {}

    void run() {
        for (;;) {
            router::sync_io_trace(engine_, context_.io_log_on && context_.io_log_on());
            Received received = context_.inbox->receive(wait_time());
            engine_.core->check_ios_session();
            if (received.status == ReceiveStatus::disconnected) {
                break;
            }
            if (received.message && !handle(std::move(*received.message))) {
                break;
            }
            engine_.timers->run_due();
            publish_trails();
            if (context_.on_pass) {
                context_.on_pass();
            }
        }
    }

    void shut_down() {
        engine_.io_trace->set_enabled(false);
        engine_.core->unload();
    }

private:
    [[nodiscard]] std::chrono::nanoseconds wait_time() const {
        double seconds = longest_wait_s;
        const double timer_ms = engine_.timers->next_deadline().value_or(no_deadline);
        if (!std::isnan(timer_ms)) {
            seconds = std::min(seconds, (timer_ms - engine_.timers->now()) / 1000.0);
        }
        if (trail_due_) {
            seconds = std::min(seconds, std::chrono::duration<double>(*trail_due_ - clock_->now()).count());
        }
        seconds = std::clamp(seconds, 0.0, longest_wait_s);
        return std::chrono::ceil<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }

    void publish_trails() {
        trail_due_.reset();
        if (!context_.publish_trails) {
            return;
        }
        if (auto trails = engine_.trails->try_borrow()) {
            trail_due_ = context_.publish_trails(*trails, refresh_pending_, clock_->now(), engine_.timers->now());
        }
    }

    // False when the loop must end.
    bool handle(WebViewEngineMessage message) {
        return std::visit([this](auto&& body) { return on(std::move(body)); }, std::move(message));
    }

    bool on(LoadMessage message) {
        if (message.payload) {
            engine_.core->load(*message.payload);
        }
        engine_.core->set_loaded_json(std::move(message.raw));
        if (engine_.io_trace->on()) {
            if (std::optional<json::Value> stored = engine_.core->loaded_json()) {
                engine_.io_trace->record_meta(std::move(*stored));
            }
        }
        return true;
    }

    bool on(KeyMessage message) {
        const bool is_mouse = message.source == source_mouse;
        engine_.io_trace->record_route(message.name, message.source, message.down);
        if (message.down) {
            engine_.core->press_key(message.name, is_mouse);
        } else {
            engine_.core->forget_held(message.name, is_mouse);
            engine_.core->dispatch_key(message.name, false);
        }
        return true;
    }

    bool on(WheelMessage message) {
        engine_.io_trace->post_wheel(message.delta_y, clock_->now());
        engine_.core->wheel(message.delta_y);
        return true;
    }

    bool on(MotionFlushMessage /*notice*/) {
        accumulator_->take([this](TakenMotion taken) {
            const double dx = static_cast<double>(taken.dx);
            const double dy = static_cast<double>(taken.dy);
            if (engine_.io_trace->on() && motion_sink_) {
                motion_sink_->post_motion(MotionTraceRecord{std::move(taken.batch), taken.at, dx, dy});
            }
            if (taken.dx != 0 || taken.dy != 0) {
                engine_.core->motion(dx, dy);
            }
        });
        return true;
    }

    bool on(CursorPosMessage message) {
        engine_.io_trace->post_pointer(router::PointerTraceMessage{"position", message.x, message.y, clock_->now()});
        engine_.core->store_pointer(message.x, message.y);
        mirror_rule(message.x, message.y);
        return true;
    }

    bool on(CursorTapMessage message) {
        engine_.io_trace->post_pointer(
            router::PointerTraceMessage{std::string(tap_name(message.kind)), message.x, message.y, clock_->now()});
        switch (message.kind) {
            case TapKind::down:
                engine_.core->cursor_down(message.x, message.y);
                set_mirror_pressed(true);
                break;
            case TapKind::move: engine_.core->cursor_move(message.x, message.y); break;
            case TapKind::up: {
                engine_.core->cursor_up();
                set_mirror_pressed(false);
                const context::PixelPoint at = engine_.core->pointer();
                mirror_rule(at.x, at.y);
                break;
            }
        }
        return true;
    }

    bool on(ReleaseSourceMessage message) {
        engine_.io_trace->post_release(source_scope(message.source), clock_->now());
        engine_.core->release_device(message.source == source_mouse ? engine::Device::mouse : engine::Device::keyboard);
        return true;
    }

    bool on(ReleaseAllMessage /*message*/) {
        engine_.io_trace->post_release("all", clock_->now());
        engine_.core->release_all();
        return true;
    }

    bool on(ReleaseRepressMessage /*message*/) {
        const std::size_t rearmed = engine_.core->resync();
        engine_.io_trace->record_scalar_event("engine_release_repress", json::ScalarFields({{"rearmed", rearmed}}));
        return true;
    }

    bool on(SetOrientationMessage message) {
        if (auto table = engine_.core->fingers()->try_borrow()) {
            table->set_orientation(message.orientation);
        }
        return true;
    }

    bool on(SetTransformMessage message) {
        if (auto table = engine_.core->fingers()->try_borrow()) {
            table->set_transform(message.matrix);
        }
        return true;
    }

    bool on(SetPointerMessage message) {
        if (auto mirror = engine_.pointer_ruzadi->try_borrow()) {
            mirror->home_mode = message.position.has_value();
            mirror->home = message.position ? std::optional<router::PercentPoint>(
                                                  router::PercentPoint{message.position->x, message.position->y})
                                            : std::nullopt;
            mirror->enabled = message.mirror;
        }
        return true;
    }

    bool on(SetTrailsMessage message) {
        router::set_trails(engine_, message.enabled);
        refresh_pending_ = true;
        return true;
    }

    bool on(TraceEventMessage message) {
        engine_.io_trace->record_event(message.kind, message.fields);
        return true;
    }

    bool on(StopMessage /*message*/) { return false; }

    void set_mirror_pressed(bool pressed) {
        if (auto mirror = engine_.pointer_ruzadi->try_borrow()) {
            mirror->pressed = pressed;
        }
    }

    // The web app's pointer goes to the mirror while the mirror is on, no tap holds it and the
    // aiming mapper does not own the pointer.
    void mirror_rule(double x, double y) {
        if (engine_.core->aiming_active()) {
            return;
        }
        bool follow = false;
        if (auto mirror = engine_.pointer_ruzadi->try_borrow()) {
            follow = mirror->enabled && !mirror->pressed;
        }
        if (follow) {
            router::mirror_send(*engine_.pointer_ruzadi, router::PercentPoint{x, y});
        }
    }

    WebViewLoopContext& context_;
    const platform::MonotonicClock* clock_;
    MotionAccumulator* accumulator_;
    router::Engine engine_;
    std::shared_ptr<MotionTraceSink> motion_sink_;
    std::optional<Instant> trail_due_;
    bool refresh_pending_ = false;
};

}  // namespace

void webview_engine_loop(WebViewLoopContext context) {
    std::optional<precise_wait::ScopedTimerLease> lease;
    if (context.timer_lease) {
        lease.emplace(lease_owner);
    }
    {
        WebViewEngineThread thread(context);
        VOKTA_LOG_INFO(log_target, "runtime engine thread up (legacy_webview)");
        // A failure inside a pass still lifts every contact; the channel then goes with the
        // thread, so the bridge answers later sends with "engine_thread_gone".
        try {
            thread.run();
        } catch (const std::exception& failure) {
            VOKTA_LOG_ERROR(log_target, "runtime engine thread failed", {"error", std::string_view(failure.what())});
        }
        thread.shut_down();
        VOKTA_LOG_INFO(log_target, "runtime engine thread down");
    }
    context.inbox.reset();
}

}  // namespace vokta::runtime_engine::webview
