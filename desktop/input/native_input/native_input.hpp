#pragma once
// The PC keyboard and mouse feed of the engine's native input path: at most one worker thread
// at a time reads raw input from the window system while the mapping window is in the
// foreground, decodes it into engine records and holds the mouse capture the engine asks for.
// Each worker carries a generation; only the current generation touches the cursor, the input
// registrations or the engine, so a stopped worker that is still winding down undoes nothing a
// newer one did.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/input/native_input/native_input_status.hpp"
#include "desktop/input/native_input/shared_state.hpp"
#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/native_input_desktop.hpp"
#include "platform/overlay_windows.hpp"

namespace vokta::native_input {

struct WorkerHandle;
class WorkerState;

// Opens the window system for one worker; its packets go to the sink.
using DesktopFactory =
    std::function<platform::Result<std::shared_ptr<platform::InputDesktop>>(platform::RawInputSink& sink)>;
// Opens the capture overlay's window system for one worker, on its thread.
using OverlayFactory = std::function<platform::Result<std::unique_ptr<platform::OverlayWindows>>()>;
// The mapping window, when it is open.
using MappingWindowLookup = std::function<std::optional<platform::WindowId>()>;

inline constexpr auto start_limit = std::chrono::seconds(3);

class NativeInput {
public:
    NativeInput(runtime_engine::engine_bridge::NativeTarget& target, DesktopFactory desktops,
                MappingWindowLookup mapping_window, std::chrono::steady_clock::duration start_wait = start_limit,
                OverlayFactory overlays = {});
    // Force-releases and joins every worker.
    ~NativeInput();
    NativeInput(const NativeInput&) = delete;
    NativeInput& operator=(const NativeInput&) = delete;

    // Starts the worker unless one runs; the error texts go to the engine's start as they are.
    std::expected<void, std::string> start() { return start(start_wait_); }
    // The same, waiting at most `wait` for this worker to come up instead of the module's limit.
    std::expected<void, std::string> start(std::chrono::steady_clock::duration wait);
    // Stops the worker without waiting for it and frees the cursor and the registrations now.
    void force_release(std::string_view reason);

    // The engine's capture request for its session; the new requested revision.
    std::uint64_t set_capture_spec(std::uint64_t session, const runtime_engine::engine_bridge::NativeCaptureSpec& spec);

    void set_overlay_enabled(bool enabled);
    void set_accept_coalesced(bool accept);
    std::expected<void, std::string> request_capture();
    [[nodiscard]] NativeInputStatus status();

    void set_probe_holds_raw_input(bool held) { shared_.probe_holds_raw_input = held; }
    [[nodiscard]] Counters& counters() { return shared_.counters; }
    void wake_worker();

private:
    struct Running {
        std::shared_ptr<WorkerHandle> handle;
        std::thread thread;
    };

    void stop_and_join_detached();
    // The worker thread's body. An exception out of it is logged, the capture, the input
    // attachment and the registrations are freed, and the worker gives up its slot; a throw
    // before the worker reported fails the start instead.
    void run_worker(const std::shared_ptr<WorkerHandle>& handle);
    // False when the worker could not start; it has reported why.
    bool open_worker(WorkerHandle& handle, std::shared_ptr<platform::InputDesktop>& desktop,
                     std::unique_ptr<platform::OverlayWindows>& overlay_windows, std::optional<WorkerState>& state);
    // The message loop, until the close message.
    void serve(WorkerHandle& handle, WorkerState& state);
    void release_keyboard(std::uint64_t gen, platform::InputDesktop& desktop);
    // Under the worker-slot lock: a worker runs and has not ended on a failure.
    [[nodiscard]] bool slot_live() const;
    // Under the worker-slot lock: stops the slot's worker and moves it to the detached list.
    void detach_slot();

    SharedState shared_;
    const DesktopFactory desktops_;
    const OverlayFactory overlays_;
    const MappingWindowLookup mapping_window_;
    const std::chrono::steady_clock::duration start_wait_;

    // The worker-slot lock; see shared_state.hpp for the order.
    std::mutex slot_mutex_;
    std::optional<Running> slot_;
    std::mutex detached_mutex_;
    std::vector<Running> detached_;
};

}  // namespace vokta::native_input
