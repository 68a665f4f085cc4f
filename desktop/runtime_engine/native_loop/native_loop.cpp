#include "desktop/runtime_engine/native_loop/native_loop.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "common/road_stamps.hpp"
#include "desktop/base/precise_wait/deadline.hpp"
#include "desktop/base/precise_wait/timer_lease.hpp"
#include "desktop/runtime_engine/router/engine_controls.hpp"
#include "desktop/runtime_engine/router/input_router.hpp"
#include "desktop/runtime_engine/router/native_capture_request.hpp"
#include "desktop/runtime_engine/router/trail_sink.hpp"
#include "desktop/runtime_engine/router/ui_echo.hpp"

namespace vokta::runtime_engine::native_loop {

namespace {

using engine_bridge::ControlReason;
using engine_bridge::EngineInputRecord;
using router::Instant;

class PreciseLoopWaiter final : public LoopWaiter {
public:
    explicit PreciseLoopWaiter(precise_wait::PreciseWaiter waiter) : waiter_(std::move(waiter)) {}
    platform::Result<platform::WaitOutcome> wait_until(std::optional<Instant> deadline) override {
        return waiter_.wait_until(deadline);
    }
    [[nodiscard]] bool has_timer() const override { return waiter_.has_timer(); }
    [[nodiscard]] std::uint64_t degraded_waits() const override { return waiter_.degraded_waits(); }

private:
    precise_wait::PreciseWaiter waiter_;
};

// Keyboard records are cut off by scope-all controls only; every control cuts off the mouse.
enum class Admission : std::uint8_t { routed, rejected_after_cancel, dropped_before_config };

Admission admit(const router::EngineState& state, const EngineInputRecord& record) {
    if (record.is_event()) {
        return Admission::routed;
    }
    const auto* input = std::get_if<engine_bridge::NativeInputRecord>(&record.item);
    const bool keyboard = input != nullptr && std::holds_alternative<engine_bridge::KeyInput>(input->input);
    const std::uint64_t barrier = keyboard ? state.barrier_all : std::max(state.barrier_all, state.barrier_mouse);
    if (record.seq < barrier) {
        return Admission::rejected_after_cancel;
    }
    return state.config_loaded ? Admission::routed : Admission::dropped_before_config;
}

enum class PassEnd : std::uint8_t { next_pass, stop };

class NativeLoop {
public:
    NativeLoop(NativeLoopPorts ports, std::shared_ptr<engine_bridge::EngineInputQueue> queue,
               std::unique_ptr<LoopWaiter> waiter, std::uint64_t session)
        : ports_(std::move(ports)),
          queue_(std::move(queue)),
          waiter_(std::move(waiter)),
          session_(session),
          clock_(ports_.engine.clock != nullptr ? *ports_.engine.clock : platform::system_monotonic_clock()),
          target_(ports_.target != nullptr ? *ports_.target : engine_bridge::native_target()) {}

    NativeLoop(const NativeLoop&) = delete;
    NativeLoop& operator=(const NativeLoop&) = delete;

    // Shut-down runs however the passes end, an exception included.
    ~NativeLoop() {
        try {
            shut_down();
        } catch (const std::exception& error) {
            VOKTA_LOG_ERROR(log_target, std::string("native engine shut-down failed: ") + error.what(),
                            {"session", session_});
        } catch (...) {
            VOKTA_LOG_ERROR(log_target, "native engine shut-down failed", {"session", session_});
        }
    }

    void run() {
        start_up();
        while (pass() == PassEnd::next_pass) {
        }
    }

private:
    void start_up() {
        lease_.emplace("runtime-engine");
        auto ui_cell = std::make_shared<router::UiCell>();
        engine_ = router::new_engine(ports_.app, ui_cell, ports_.engine);
        auto host = ports_.make_host(session_);
        state_ = router::make_engine_state(engine_, std::move(ui_cell), std::move(host), &clock_);
        built_ = true;
        header_ = session_header({ports_.build, session_, lease_->granted(), waiter_->has_timer()});
        router::sync_io_trace(engine_, io_log_on());
        engine_.io_trace->record_event("native_session", header_);
        target_.attach(session_, queue_);
        attached_ = true;
        VOKTA_LOG_INFO(log_target, "runtime engine thread up (native)", {"session", session_},
                       {"timer_lease", lease_->granted()}, {"hi_res_timer", waiter_->has_timer()});
        last_stats_ = clock_.now();
    }

    PassEnd pass() {
        if (take_and_apply_control()) {
            return PassEnd::stop;
        }
        if (queue_->closed()) {
            return PassEnd::stop;
        }
        queue_->drain(batch_);
        if (!batch_.empty()) {
            road_stamps::stamp(road_stamps::Hop::record_taken);
        }
        for (EngineInputRecord& record : batch_) {
            if (take_and_apply_control()) {
                batch_.clear();
                return PassEnd::stop;
            }
            switch (admit(state_, record)) {
                case Admission::rejected_after_cancel: ++counters_.rejected_after_cancel; continue;
                case Admission::dropped_before_config: ++counters_.dropped_before_config; continue;
                case Admission::routed: break;
            }
            if (auto follow_up = router::route(state_, std::move(record), clock_.now())) {
                handle_follow_up(std::move(*follow_up));
            }
        }
        batch_.clear();
        state_.core->check_ios_session();
        run_timers();
        router::sync_native_capture(state_, clock_.now());
        echo_ui();
        update_pointer_dot();
        std::optional<Instant> trail_due = publish_trails();
        write_stats();
        return wait(trail_due);
    }

    // True when the control taken was a stop.
    bool take_and_apply_control() {
        std::optional<engine_bridge::EngineControl> control = queue_->take_control();
        if (!control) {
            return false;
        }
        router::apply_control(state_, *control, clock_.now());
        if (control->has(ControlReason::stop)) {
            released_all_ = true;
            return true;
        }
        return false;
    }

    void handle_follow_up(engine_bridge::EngineInputEvent event) {
        if (auto* trails = std::get_if<engine_bridge::events::SetTrails>(&event)) {
            router::set_trails(engine_, trails->enabled);
            refresh_pending_ = true;
        } else if (auto* trace = std::get_if<engine_bridge::events::TraceEvent>(&event)) {
            engine_.io_trace->record_event(trace->kind, trace->fields ? *trace->fields : json::Value());
        } else if (std::holds_alternative<engine_bridge::events::IoLogChanged>(event)) {
            const bool was_on = engine_.io_trace->on();
            router::sync_io_trace(engine_, io_log_on());
            if (!was_on && engine_.io_trace->on()) {
                engine_.io_trace->record_event("native_session", header_);
            }
        } else if (std::holds_alternative<engine_bridge::events::HidSessionChanged>(event)) {
            state_.core->check_ios_session();
        }
    }

    // Whether the pending batch must wait for the motion gate at `now`.
    bool gate_holds(Instant now) {
        if (state_.motion_owner == router::MotionOwner::none || !state_.pending_motion) {
            return false;
        }
        return !state_.motion_gate.poll(state_.pending_motion->first, now).ready();
    }

    void run_timers() {
        const Instant now = clock_.now();
        rt::Rt& timers = *engine_.timers;
        if (state_.pending_motion) {
            if (const std::optional<double> due = timers.next_deadline(); due && *due <= timers.now()) {
                router::flush_motion(state_, gate_holds(now), now);
            }
        }
        timers.run_due();
    }

    void echo_ui() {
        if (!state_.ui_dirty) {
            return;
        }
        state_.ui_dirty = false;
        ui_posted_ = true;
        if (ports_.post_ui) {
            ports_.post_ui(ports_.app, router::ui_state_of(state_));
        } else {
            router::ui_echo::post(ports_.app, router::ui_state_of(state_));
        }
    }

    void update_pointer_dot() {
        if (!state_.pointer_overlay_dirty) {
            return;
        }
        state_.pointer_overlay_dirty = false;
        const bool visible = pointer_dot_visible(state_);
        if (auto trails = engine_.trails->try_borrow()) {
            trails->pointer_dot = visible;
            trails->pointer = state_.pointer;
        }
        refresh_pending_ = true;
    }

    std::optional<Instant> publish_trails() {
        if (auto trails = engine_.trails->try_borrow()) {
            return publish_due(*trails, refresh_pending_, clock_.now(), engine_.timers->now(), ports_.publish_trail);
        }
        return std::nullopt;
    }

    void write_stats() {
        const Instant now = clock_.now();
        if (!engine_.io_trace->on() || now - last_stats_ < stats_period) {
            return;
        }
        last_stats_ = now;
        const NativeInputReadings input = ports_.take_native_input ? ports_.take_native_input() : NativeInputReadings{};
        json::Value record = take_stats_record(state_.stats, queue_->take_stats(), counters_, waiter_->degraded_waits(),
                                               input);
        engine_.io_trace->record_event("native_input_stats", record);
        counters_ = LoopCounters{};
    }

    PassEnd wait(std::optional<Instant> trail_due) {
        bool gate_held = false;
        if (state_.pending_motion) {
            const Instant now = clock_.now();
            gate_held = gate_holds(now);
            if (!gate_held) {
                const Instant fresh = clock_.now();
                router::flush_motion(state_, false, fresh);
                router::sync_native_capture(state_, fresh);
                return PassEnd::next_pass;
            }
        }
        const Instant base = clock_.now();
        if (gate_held) {
            ++counters_.gate_waits;
        }
        std::optional<Instant> deadline;
        const auto consider = [&deadline](Instant at) { deadline = deadline ? std::min(*deadline, at) : at; };
        if (const std::optional<double> due = engine_.timers->next_deadline()) {
            consider(precise_wait::wait_deadline_after_ms(base, *due - engine_.timers->now()));
        }
        if (trail_due) {
            consider(*trail_due);
        }
        if (gate_held && state_.motion_gate.next()) {
            consider(*state_.motion_gate.next());
        }
        if (!queue_->try_park(gate_held)) {
            return PassEnd::next_pass;
        }
        const platform::Result<platform::WaitOutcome> woken = waiter_->wait_until(deadline);
        road_stamps::stamp(road_stamps::Hop::engine_woken);
        queue_->unpark();
        if (woken) {
            ++counters_.wakes;
            return PassEnd::next_pass;
        }
        VOKTA_LOG_WARN(log_target, "native engine wait failed: " + woken.error().text, {"session", session_});
        router::release_scope(state_, true, clock_.now());
        released_all_ = true;
        engine_.io_trace->record_event(
            "native_cancel", json::map_object({{"scope", "all"}, {"reasons", json::Value::array({"engine_fault"})}}));
        return PassEnd::stop;
    }

    void shut_down() {
        queue_->close();
        batch_.clear();
        if (attached_) {
            target_.detach(session_);
        }
        if (ui_posted_) {
            if (ports_.discard_ui) {
                ports_.discard_ui();
            } else {
                router::ui_echo::discard_pending();
            }
        }
        if (!built_) {
            return;
        }
        engine_.io_trace->set_enabled(false);
        if (!released_all_) {
            router::release_scope(state_, true, clock_.now());
        }
        engine_.core->unload();
        VOKTA_LOG_INFO(log_target, "runtime engine thread down (native)", {"session", session_});
    }

    [[nodiscard]] bool io_log_on() const { return ports_.io_log_on && ports_.io_log_on(); }

    NativeLoopPorts ports_;
    std::shared_ptr<engine_bridge::EngineInputQueue> queue_;
    std::unique_ptr<LoopWaiter> waiter_;
    const std::uint64_t session_;
    const platform::MonotonicClock& clock_;
    engine_bridge::NativeTarget& target_;
    std::optional<precise_wait::ScopedTimerLease> lease_;
    router::Engine engine_;
    router::EngineState state_;
    json::Value header_;
    std::vector<EngineInputRecord> batch_;
    LoopCounters counters_;
    Instant last_stats_{};
    bool refresh_pending_ = false;
    bool built_ = false;
    bool attached_ = false;
    bool ui_posted_ = false;
    bool released_all_ = false;
};

}  // namespace

std::unique_ptr<LoopWaiter> precise_loop_waiter(precise_wait::PreciseWaiter waiter) {
    return std::make_unique<PreciseLoopWaiter>(std::move(waiter));
}

void native_engine_loop(NativeLoopPorts ports, std::shared_ptr<engine_bridge::EngineInputQueue> queue,
                        std::unique_ptr<LoopWaiter> waiter, std::uint64_t session) {
    try {
        NativeLoop loop(std::move(ports), std::move(queue), std::move(waiter), session);
        loop.run();
    } catch (const std::exception& error) {
        VOKTA_LOG_ERROR(log_target, std::string("native engine thread failed: ") + error.what(), {"session", session});
    } catch (...) {
        VOKTA_LOG_ERROR(log_target, "native engine thread failed", {"session", session});
    }
}

}  // namespace vokta::runtime_engine::native_loop
