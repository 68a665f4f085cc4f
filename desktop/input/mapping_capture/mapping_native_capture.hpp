#pragma once
// The mapping window's mouse capture as the web app drives it: one capture per process that
// confines the cursor to the mapping window ("state1") or also reads the mouse as raw input and
// keeps the cursor off the edges ("state2"). A start while running switches the mode; the stop
// joins both threads; the forced release never waits for a thread and leaves a raw-input worker
// to the detached list, which the next start or stop joins.
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/input/mapping_capture/capture_records.hpp"
#include "desktop/input/mapping_capture/capture_services.hpp"
#include "desktop/input/mapping_capture/capture_state.hpp"
#include "desktop/input/mapping_capture/raw_input_users.hpp"
#include "desktop/input/mapping_capture/raw_input_worker.hpp"

namespace vokta::platform::window_shell {
class AppHandle;
}

namespace vokta::mapping_capture {

class MappingNativeCapture {
public:
    // `users`: the process's raw-input users, asked before a start; none in tests that need no
    // exclusion.
    MappingNativeCapture(CaptureServices services, std::shared_ptr<const RawInputUsers> users);
    // Stops and joins every thread it started.
    ~MappingNativeCapture();
    MappingNativeCapture(const MappingNativeCapture&) = delete;
    MappingNativeCapture& operator=(const MappingNativeCapture&) = delete;

    std::expected<void, std::string> start(platform::window_shell::AppHandle& app, const NativeCaptureStartArgs& args);
    void stop();
    void force_release(std::string_view reason);
    [[nodiscard]] NativeCaptureStatus status();

    [[nodiscard]] bool active() const { return shared_.active.load(); }
    [[nodiscard]] CaptureShared& shared() { return shared_; }

private:
    struct Worker {
        std::shared_ptr<RawInputWorker> worker;
        std::thread thread;
    };
    struct Running {
        std::shared_ptr<std::atomic<bool>> flush_stop;
        std::thread flush;
        std::optional<Worker> worker;
    };
    // The control connection has no input registered; whatever it would post is dropped.
    struct NoInput final : platform::RawInputSink {
        void post(platform::RawInputMessage) override {}
    };

    platform::Result<std::shared_ptr<platform::InputDesktop>> control_desktop();
    std::shared_ptr<platform::InputDesktop> opened_control_desktop();
    std::expected<Worker, std::string> spawn_worker();
    static void stop_and_join(Worker& worker);
    void switch_mode(Running& running, CaptureMode mode, platform::InputDesktop& desktop);
    void place_cursor(platform::InputDesktop& desktop);
    void roll_back_start(Running& running, platform::InputDesktop& desktop);
    void retire(Running running);
    void reap_detached_workers();
    void join_retired_flush_threads();
    void sweep_registration(std::string_view source);
    void release_confinement();

    const CaptureServices services_;
    const std::shared_ptr<const RawInputUsers> users_;
    CaptureShared shared_;

    NoInput no_input_;
    std::mutex control_mutex_;  // a leaf
    std::shared_ptr<platform::InputDesktop> control_;

    // The running lock; see capture_state.hpp for the order.
    std::mutex running_mutex_;
    std::optional<Running> running_;
    std::mutex detached_mutex_;
    std::vector<Worker> detached_;
    // Flush threads let go by a forced release; each ends at its next tick.
    std::mutex retired_mutex_;  // a leaf
    std::vector<std::thread> retired_flush_;
};

}  // namespace vokta::mapping_capture
