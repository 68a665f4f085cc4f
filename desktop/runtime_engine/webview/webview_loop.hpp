#pragma once
// The body of the engine thread on the "legacy_webview" input path: the web app sends every key,
// wheel, cursor and tap event as a command, each arriving here as one message; relative motion
// arrives through the motion accumulator. The thread owns one engine and calls its entries
// directly; it waits for the next message at most a quarter second, less when a timer or the
// finger trail is due.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/runtime_engine/router/engine.hpp"
#include "desktop/runtime_engine/router/engine_app.hpp"
#include "desktop/runtime_engine/webview/motion_accumulator.hpp"
#include "desktop/runtime_engine/webview/motion_trace.hpp"
#include "desktop/runtime_engine/webview/webview_channel.hpp"

namespace vokta::runtime_engine::webview {

// The longest wait for a message, so timers and trails never wait longer when nothing arrives.
inline constexpr double longest_wait_s = 0.25;

// Publishes the finger-trail state when it is due (trail state, the refresh-pending flag, now on
// the monotonic clock and on the engine clock in ms); answers when the next publish is due, or
// nothing when nothing waits.
using TrailPublisher = std::function<std::optional<router::Instant>(router::TrailState& trails, bool& refresh_pending,
                                                                    router::Instant now, double now_ms)>;

struct WebViewLoopContext {
    std::shared_ptr<router::EngineApp> app;
    std::unique_ptr<WebViewInbox> inbox;
    // The process-wide I/O-log switch, read on every pass.
    std::function<bool()> io_log_on;
    // Null: the process's one accumulator.
    MotionAccumulator* accumulator = nullptr;
    // Where motion records go while the trace records; null: the app's trace writer, when it
    // also takes motion records.
    std::shared_ptr<MotionTraceSink> motion_trace;
    // Null: trails are recorded but published nowhere.
    TrailPublisher publish_trails;
    // Tests replace the timer runtime and the clocks; production takes the defaults.
    router::EngineOptions engine_options;
    // Asks for the 1 ms system timer period for the thread's lifetime.
    bool timer_lease = true;
    // Called once per pass after the trail step, for tests that count passes.
    std::function<void()> on_pass;
};

// Runs until `Stop` arrives, every sender is gone or a pass fails; then lifts every contact and
// returns.
// Messages still queued behind `Stop` are dropped with the inbox.
void webview_engine_loop(WebViewLoopContext context);

}  // namespace vokta::runtime_engine::webview
