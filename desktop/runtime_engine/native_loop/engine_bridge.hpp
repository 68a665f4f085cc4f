#pragma once
// The one engine of the process: at most one engine thread "vokta-runtime-engine" at a time, on
// the native input path (fed through its engine input queue) or the web-view path (fed through
// its message channel), with start, stop, stop without waiting and the joining of engine threads
// that were told to stop and not yet joined. Every delivery looks at the engine and hands over
// under the bridge lock, so nothing reaches an engine that stop has already taken out.
//
// Lock order: the bridge lock, then the engine input queue's mutex, the motion accumulator lock
// and the retired-threads lock. Stop and cancel take and release the motion accumulator lock
// before they take the bridge lock; start takes and releases the retired-threads lock before it.
// The engine threads never take the bridge lock.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "desktop/runtime_engine/engine_bridge/engine_input_event.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/native_loop/native_loop.hpp"
#include "desktop/runtime_engine/webview/motion_accumulator.hpp"
#include "desktop/runtime_engine/webview/webview_loop.hpp"

namespace vokta::runtime_engine::native_loop {

enum class InputPath : std::uint8_t { native, legacy_webview };
// "native" or "legacy_webview".
std::string_view input_path_text(InputPath path);

enum class Running : std::uint8_t { stopped, webview, native };

// Starts `body` on a new thread named "vokta-runtime-engine", or answers the system's reason.
using EngineSpawn = std::function<std::expected<std::thread, std::string>(std::function<void()> body)>;
std::expected<std::thread, std::string> spawn_engine_thread(std::function<void()> body);

// A native engine's sleep and the handle that wakes it.
struct LoopWaiterParts {
    std::unique_ptr<LoopWaiter> waiter;
    precise_wait::Waker wake;
};

// What each start needs of the program around the engine.
struct EngineBridgeServices {
    // The native input worker for the mapping window; its error text is the start's.
    std::function<std::expected<void, std::string>()> start_native_input;
    // The ports of a new native engine.
    std::function<NativeLoopPorts()> native_ports;
    // The context of a new web-view engine; the bridge adds the inbox, the switch and the accumulator.
    std::function<webview::WebViewLoopContext()> webview_context;
    // The waiter of a new native engine; empty: a precise waiter on the system clock.
    std::function<platform::Result<LoopWaiterParts>()> make_waiter;
    // Empty: spawn_engine_thread.
    EngineSpawn spawn;
    // Null: the process's accumulator.
    webview::MotionAccumulator* accumulator = nullptr;
};

class EngineBridgeState final : public webview::MotionBridge {
public:
    explicit EngineBridgeState(EngineBridgeServices services);
    // Stops the engine and joins every engine thread.
    ~EngineBridgeState() override;
    EngineBridgeState(const EngineBridgeState&) = delete;
    EngineBridgeState& operator=(const EngineBridgeState&) = delete;

    // Absent path: native. Errors: "engine_bad_input_path: <path>", "engine_input_path_mismatch",
    // the native input worker's error, "engine_queue_failed: …", "engine_thread_spawn_failed: …".
    std::expected<void, std::string> start(std::optional<std::string_view> input_path);
    // Stops the engine that runs, waits for its thread and joins the retired ones.
    void stop();
    // Accumulation off and emptied, then the engine stopped without waiting: a native engine's
    // thread is retired, a web-view engine releases everything and keeps running.
    void cancel_motion();

    // Native delivery: "engine_not_running", "engine_legacy_input_path", "engine_queue_full".
    std::expected<void, std::string> submit(engine_bridge::EngineInputEvent event, std::uint64_t cost);
    // Web-view delivery: "engine_not_running", "engine_native_input_path", "engine_thread_gone".
    std::expected<void, std::string> send_webview(webview::WebViewEngineMessage message);
    // A trace record for whichever engine runs; "engine_not_running" when none does.
    std::expected<void, std::string> submit_trace(std::string kind, json::Value fields);
    // An iOS check report of the LAN upload server for the I/O trace: its JSON, or {"raw": text}
    // when it is not JSON; nothing while the I/O log is off. Failures are dropped.
    void io_log_json(std::string_view text);
    // The HID session's change notice; reaches a native engine only, a refusal is ignored.
    void push_session_event();
    // The mapping window capture's motion hand-over (web-view engine only).
    bool accumulate_motion(std::int64_t dx, std::int64_t dy, std::optional<webview::CaptureMotionBatch> batch);
    bool with_webview(const std::function<bool(const webview::WebViewSender&)>& step) override;

    [[nodiscard]] Running running() const;
    // The running native engine's session number.
    [[nodiscard]] std::optional<std::uint64_t> native_session() const;

    // The process-wide I/O-log switch, read by both engine threads.
    void set_io_log(bool on) { io_log_.store(on, std::memory_order_release); }
    [[nodiscard]] bool io_log_on() const { return io_log_.load(std::memory_order_acquire); }

    [[nodiscard]] webview::MotionAccumulator& accumulator() const { return *accumulator_; }

private:
    struct EngineThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    struct WebViewEngine {
        webview::WebViewSender sender;
        EngineThread thread;
    };
    struct NativeEngine {
        std::uint64_t session = 0;
        std::shared_ptr<engine_bridge::EngineInputQueue> queue;
        EngineThread thread;
    };
    using Slot = std::variant<std::monostate, WebViewEngine, NativeEngine>;

    std::expected<EngineThread, std::string> spawn(std::function<void()> body);
    std::expected<void, std::string> start_webview();
    std::expected<void, std::string> start_native();
    void stop_without_waiting();
    void join_retired();
    static void join(EngineThread& thread);

    EngineBridgeServices services_;
    webview::MotionAccumulator* accumulator_;
    std::atomic<bool> io_log_{false};
    std::atomic<std::uint64_t> session_counter_{0};

    mutable std::mutex mutex_;  // the bridge lock
    Slot slot_;
    std::mutex retired_mutex_;  // a leaf
    std::vector<EngineThread> retired_;
};

}  // namespace vokta::runtime_engine::native_loop
