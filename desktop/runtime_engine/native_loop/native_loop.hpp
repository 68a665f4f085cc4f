#pragma once
// The body of the engine thread on the native input path: it owns the whole engine for its
// lifetime and takes its input only from the engine input queue, at most 64 records a pass,
// then runs timers, the capture request, the UI echo, trails and statistics, and sleeps precisely
// until the earliest deadline or the queue's wake event. However the thread ends, its queue is
// closed and everything it holds is released.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_host.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "desktop/runtime_engine/native_loop/native_stats.hpp"
#include "desktop/runtime_engine/native_loop/trail_publish.hpp"
#include "desktop/runtime_engine/router/engine.hpp"
#include "desktop/runtime_engine/router/engine_ui_state.hpp"

namespace vokta::runtime_engine::native_loop {

inline constexpr std::string_view log_target = "vokta_lib::runtime_engine::engine_bridge";
inline constexpr std::string_view engine_thread_name = "vokta-runtime-engine";
inline constexpr std::chrono::seconds stats_period{1};

// The loop's sleep: woken by the queue's wake event or at the deadline.
class LoopWaiter {
public:
    virtual ~LoopWaiter() = default;
    virtual platform::Result<platform::WaitOutcome> wait_until(std::optional<router::Instant> deadline) = 0;
    [[nodiscard]] virtual bool has_timer() const = 0;
    [[nodiscard]] virtual std::uint64_t degraded_waits() const = 0;
};

std::unique_ptr<LoopWaiter> precise_loop_waiter(precise_wait::PreciseWaiter waiter);

// What the loop needs of the program around it.
struct NativeLoopPorts {
    std::shared_ptr<router::EngineApp> app;
    // The host object of this session.
    std::function<std::shared_ptr<engine_bridge::EngineHost>(std::uint64_t session)> make_host;
    // Swaps the native input counters with zero and reads its states; empty: all zero.
    std::function<NativeInputReadings()> take_native_input;
    // Where the native input worker finds this engine's queue; null: the process's target.
    engine_bridge::NativeTarget* target = nullptr;
    // The process-wide I/O-log switch.
    std::function<bool()> io_log_on;
    // The finger-trail stream; empty: frames go nowhere.
    TrailPublish publish_trail;
    // The UI echo towards the mapping window; empty: the process's echo.
    std::function<void(const std::shared_ptr<router::EngineApp>&, router::EngineUiState)> post_ui;
    std::function<void()> discard_ui;
    std::string build;
    // Clock, timers and finger table; defaults for a production engine.
    router::EngineOptions engine;
};

void native_engine_loop(NativeLoopPorts ports, std::shared_ptr<engine_bridge::EngineInputQueue> queue,
                        std::unique_ptr<LoopWaiter> waiter, std::uint64_t session);

}  // namespace vokta::runtime_engine::native_loop
