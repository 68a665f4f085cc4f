#pragma once
// An engine bridge whose engines run on real threads against recording neighbours; its spawn
// can be held (the thread waits before it runs its body, so queued input stays queued) or made
// to fail, and its native waiter can be made to fail at the first sleep.
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/runtime_engine/native_loop/testing/loop_rig.hpp"

namespace vokta::runtime_engine::native_loop::testing {

// A waiter whose every sleep fails, as a broken wait handle would.
class FailingWaiter final : public LoopWaiter {
public:
    platform::Result<platform::WaitOutcome> wait_until(std::optional<Instant>) override {
        return std::unexpected(platform::Error{6, "WAIT_FAILED: the handle is invalid"});
    }
    [[nodiscard]] bool has_timer() const override { return false; }
    [[nodiscard]] std::uint64_t degraded_waits() const override { return 0; }
};

class BridgeRig {
public:
    enum class SpawnMode : std::uint8_t { run, hold, fail };

    BridgeRig() : gate_(release_.get_future().share()) {}
    ~BridgeRig() { release(); }
    BridgeRig(const BridgeRig&) = delete;
    BridgeRig& operator=(const BridgeRig&) = delete;

    EngineBridgeServices services() {
        EngineBridgeServices services;
        services.start_native_input = [this]() -> std::expected<void, std::string> {
            if (native_input_error) {
                return std::unexpected(*native_input_error);
            }
            return {};
        };
        services.native_ports = [this] {
            NativeLoopPorts ports;
            ports.app = app;
            auto host = std::make_shared<router::testing::RecordingHost>();
            ports.make_host = [host](std::uint64_t) { return host; };
            ports.target = &target;
            ports.post_ui = [](const std::shared_ptr<router::EngineApp>&, router::EngineUiState) {};
            ports.discard_ui = [] {};
            ports.build = "0.10.3100";
            return ports;
        };
        services.webview_context = [this] {
            webview::WebViewLoopContext context;
            context.app = app;
            context.timer_lease = false;
            return context;
        };
        services.make_waiter = [this]() -> platform::Result<LoopWaiterParts> {
            auto waiter = precise_wait::PreciseWaiter::create();
            if (!waiter) {
                return std::unexpected(waiter.error());
            }
            precise_wait::Waker wake = waiter->waker();
            if (failing_waits) {
                return LoopWaiterParts{std::make_unique<FailingWaiter>(), std::move(wake)};
            }
            return LoopWaiterParts{precise_loop_waiter(std::move(*waiter)), std::move(wake)};
        };
        services.spawn = [this](std::function<void()> body) -> std::expected<std::thread, std::string> {
            ++spawns;
            switch (spawn_mode) {
                case SpawnMode::fail: return std::unexpected(std::string("Resource temporarily unavailable"));
                case SpawnMode::hold:
                    return spawn_engine_thread([gate = gate_, body = std::move(body)] {
                        gate.wait();
                        body();
                    });
                case SpawnMode::run: break;
            }
            return spawn_engine_thread(std::move(body));
        };
        services.accumulator = &accumulator;
        return services;
    }

    // Lets held engine threads run.
    void release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

    std::shared_ptr<LoopApp> app = std::make_shared<LoopApp>();
    engine_bridge::NativeTarget target;
    webview::MotionAccumulator accumulator;
    std::optional<std::string> native_input_error;
    SpawnMode spawn_mode = SpawnMode::run;
    bool failing_waits = false;
    int spawns = 0;

private:
    std::promise<void> release_;
    std::shared_future<void> gate_;
    bool released_ = false;
};

}  // namespace vokta::runtime_engine::native_loop::testing
