#pragma once
// A native engine loop run on the test's own thread: a fake clock behind the engine, a recording
// host and trace, and a scripted waiter that acts at each sleep of the loop (moving the clock,
// pushing input, posting a stop or failing) instead of sleeping.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/native_loop/native_loop.hpp"
#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::native_loop::testing {

using router::Instant;
using WaitResult = platform::Result<platform::WaitOutcome>;

// Keeps the trace events in order, with the queue depth at the moment each was recorded.
class EventTraceWriter final : public router::IoTraceWriter {
public:
    struct Entry {
        std::string name;
        json::Value fields;
    };

    void set_enabled(bool) override {}
    void record_event(std::string_view name, json::Value fields) override {
        Entry entry{std::string(name), std::move(fields)};
        {
            const std::scoped_lock lock(mutex_);
            entries.push_back(entry);
        }
        if (on_event) {
            on_event(entry);
        }
    }
    void record_input(router::InputTraceMessage) override {}
    void record_route(std::string_view, std::uint8_t, bool) override {}
    void record_mark(std::string_view) override {}
    void record_value(std::string_view, double, double) override {}
    void record_meta(json::Value) override {}
    void post_pointer(router::PointerTraceMessage) override {}
    void post_wheel(double, Instant) override {}
    void post_release(std::string_view, Instant) override {}
    void post_motion_flush(router::MotionFlushMessage) override {}
    void record_touch(std::string, std::uint64_t, json::Value) override {}
    void post_touch_output(engine_bridge::TouchOutputMessage) override {}
    void post_pointer_mirror(const pointer_mirror::PointerMirrorEntry&) override {}

    [[nodiscard]] std::vector<json::Value> named(std::string_view name) const {
        const std::scoped_lock lock(mutex_);
        std::vector<json::Value> out;
        for (const Entry& entry : entries) {
            if (entry.name == name) {
                out.push_back(entry.fields);
            }
        }
        return out;
    }

    // Written by the engine thread; read through named() from any thread.
    std::vector<Entry> entries;
    std::function<void(const Entry&)> on_event;

private:
    mutable std::mutex mutex_;
};

class LoopApp final : public router::EngineApp {
public:
    std::expected<void, std::string> emit(std::string_view, std::string_view, const json::Value&) override {
        return {};
    }
    std::shared_ptr<engine_bridge::TouchSession> touch_session() override { return session; }
    std::shared_ptr<pointer_mirror::PointerReportSender> pointer_sender() override { return sender; }
    std::shared_ptr<router::IoTraceWriter> io_trace_writer() override { return writer; }

    std::shared_ptr<router::testing::NoTouchSession> session = std::make_shared<router::testing::NoTouchSession>();
    std::shared_ptr<router::testing::RecordingPointerSender> sender =
        std::make_shared<router::testing::RecordingPointerSender>();
    std::shared_ptr<EventTraceWriter> writer = std::make_shared<EventTraceWriter>();
};

// Each sleep of the loop becomes one call of the script, with the deadline it asked for.
class ScriptedWaiter final : public LoopWaiter {
public:
    using Step = std::function<WaitResult(std::size_t index, std::optional<Instant> deadline)>;
    ScriptedWaiter(Step step, std::vector<std::optional<Instant>>& deadlines)
        : step_(std::move(step)), deadlines_(deadlines) {}

    WaitResult wait_until(std::optional<Instant> deadline) override {
        deadlines_.push_back(deadline);
        return step_(deadlines_.size() - 1, deadline);
    }
    [[nodiscard]] bool has_timer() const override { return true; }
    [[nodiscard]] std::uint64_t degraded_waits() const override { return 0; }

private:
    Step step_;
    std::vector<std::optional<Instant>>& deadlines_;
};

class LoopRig {
public:
    static constexpr std::size_t wait_limit = 100;
    static constexpr std::uint64_t session = 7;

    LoopRig()
        : probe_(precise_wait::PreciseWaiter::create(clock_.monotonic).value()),
          queue_(std::make_shared<engine_bridge::EngineInputQueue>(probe_.waker())) {}

    // Runs the loop to its end on this thread. A script that never ends it is cut off.
    void run(ScriptedWaiter::Step step) {
        auto guarded = [this, step = std::move(step)](std::size_t index,
                                                      std::optional<Instant> deadline) -> WaitResult {
            if (index >= wait_limit) {
                ADD_FAILURE() << "the loop did not end";
                queue_->close();
                return platform::WaitOutcome::Signaled;
            }
            return step(index, deadline);
        };
        native_engine_loop(ports(), queue_, std::make_unique<ScriptedWaiter>(std::move(guarded), deadlines_), session);
    }

    NativeLoopPorts ports() {
        NativeLoopPorts ports;
        ports.app = app_;
        ports.make_host = [this](std::uint64_t) { return host_; };
        ports.target = &target_;
        ports.io_log_on = [this] { return io_log; };
        ports.post_ui = [this](const std::shared_ptr<router::EngineApp>&, router::EngineUiState) { ++ui_posts; };
        ports.discard_ui = [this] { ++ui_discards; };
        ports.build = "0.10.3100";
        ports.engine.timers = clock_.rt;
        ports.engine.table = clock_.table_options();
        ports.engine.clock = &clock_.monotonic;
        return ports;
    }

    [[nodiscard]] Instant now() const { return clock_.monotonic.now(); }

    void push(engine_bridge::EngineInputEvent event) {
        ASSERT_TRUE(queue_->push_input(std::move(event), 0).has_value());
    }
    void push_native(engine_bridge::NativeRecord record) {
        ASSERT_EQ(queue_->push_batch(std::span<const engine_bridge::NativeRecord>(&record, 1)),
                  engine_bridge::BatchOutcome::accepted);
    }
    void push_motion(std::int64_t dx) {
        push_native(engine_bridge::NativeMotionRecord{std::nullopt, now(), now(), dx, 0, 0, 1});
    }
    void push_key(std::uint16_t code, bool down) {
        push_native(engine_bridge::NativeInputRecord{std::nullopt, now(), engine_bridge::KeyInput{down, code}});
    }
    void stop() { queue_->post_control(engine_bridge::ControlScope::all, engine_bridge::ControlReason::stop); }

    // Whether the queue signalled the engine's wake event since the last look.
    bool woken() { return probe_.wait_until(now() + std::chrono::milliseconds(1)) == platform::WaitOutcome::Signaled; }

    context::testing::EngineClock clock_;
    precise_wait::PreciseWaiter probe_;
    std::shared_ptr<engine_bridge::EngineInputQueue> queue_;
    std::shared_ptr<LoopApp> app_ = std::make_shared<LoopApp>();
    std::shared_ptr<router::testing::RecordingHost> host_ = std::make_shared<router::testing::RecordingHost>();
    engine_bridge::NativeTarget target_;
    std::vector<std::optional<Instant>> deadlines_;
    bool io_log = true;
    int ui_posts = 0;
    int ui_discards = 0;
};

}  // namespace vokta::runtime_engine::native_loop::testing
