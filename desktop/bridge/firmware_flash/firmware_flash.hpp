#pragma once
// Flashing the bridge's firmware: the command's checks and hand-over of the port (the HID
// session stopped, the data route closed, the link suspended, the port claimed), then a worker
// that drives the flashing tool and a ticker that reports progress, both ending in one "done"
// event. A managed flag keeps a second flash out while one runs and tells the device watcher to
// leave the bridge port alone.
//
// Locks: the state's threads lock is held while a run's threads are joined, and neither thread
// ever takes it; the phase and identity locks are held for one copy or update only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "desktop/bridge/firmware_flash/image_retarget.hpp"
#include "platform/child_process.hpp"
#include "platform/clock.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::serial_link {
class BridgeLinkRegistry;
}

namespace vokta::firmware_flash {

inline constexpr std::string_view flash_in_progress = "flash_in_progress";
inline constexpr std::string_view port_busy_link_active = "port_busy_link_active";
inline constexpr std::string_view espflash_not_bundled = "espflash_not_bundled";
inline constexpr std::string_view firmware_not_bundled = "firmware_not_bundled";
// The port is not among this machine's serial ports right now.
inline constexpr std::string_view port_not_found = "port_not_found";
// The ticker or the worker could not be started.
inline constexpr std::string_view flash_start_failed = "flash_start_failed";

// One loaded segment of the bundle, in write order.
struct LoadedImage {
    std::string name;
    std::uint32_t flash_offset = 0;
    bool esp_image = false;
    std::filesystem::path source;
    Bytes bytes;
};

// What a flash takes from the installed bundle.
struct FlashBundle {
    std::function<std::optional<std::filesystem::path>()> find_tool;
    // The segments in write order, or the name and problem text of the first that would not load
    // (a name with an empty problem: not found).
    struct Failure {
        std::string segment;
        std::string problem;
    };
    std::function<std::expected<std::vector<LoadedImage>, Failure>()> load_segments;
};

// The bundle the installation ships.
FlashBundle installed_bundle();

struct FlashSettings {
    // The whole run of the tool; a tool still running then is killed and the flash fails.
    std::chrono::milliseconds run_limit{120'000};
    // The bridge restarts after the last write before its port is taken again.
    std::chrono::milliseconds reboot_wait{1'500};
    std::chrono::seconds reprobe_wait{12};
    std::chrono::milliseconds tick{250};
    std::chrono::milliseconds writing_expected{9'000};
    std::chrono::milliseconds rebooting_expected{11'000};
    // What the phases are timed with.
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
};

// Starts a named thread; std::system_error when it cannot.
using ThreadStarter = std::function<std::thread(std::string_view name, std::function<void()> body)>;
ThreadStarter named_thread_starter();

// The bridge as the probe after a flash found it: the protocol it told and whether it speaks the
// app link.
struct ReprobedBridge {
    std::optional<std::uint32_t> fw_proto;
    bool supports_app_link = false;
};

// Probes the bridge on `port` through the registry's link for up to `handshake_wait`; the error
// text when it gave no handshake ("no_handshake") or the link failed.
using BridgeReprobe = std::function<std::expected<ReprobedBridge, std::string>(
    serial_link::BridgeLinkRegistry& registry, std::string_view port, std::chrono::seconds handshake_wait)>;

struct FlashServices {
    FlashBundle bundle = installed_bundle();
    // Closes the ESP32 data route before its port goes; none: the application has no route.
    std::function<void()> close_data_route;
    // The USB side's part, handed over by the composition root, which knows the HID session and
    // the bridge probe; each may be none. Stops a running HID session once the port is the
    // flash's.
    std::function<void()> stop_hid_session;
    // Writes the census of the machine's serial ports to the log, under the context's name.
    std::function<void(std::string_view context)> log_serial_ports;
    // Probes the bridge on the flashed port once the link holds it again.
    BridgeReprobe reprobe_bridge;
    ThreadStarter start_thread = named_thread_starter();
    // The user's own folder each run makes its staging folder in; never the shared temporary one.
    std::filesystem::path work_folder;
    FlashSettings settings;
};

// A switch that threads wait on: set once, seen by every wait.
class RunSignal {
public:
    void set();
    [[nodiscard]] bool is_set() const;
    // True as soon as it is set; false when `time` passed first.
    bool wait_for(std::chrono::milliseconds time) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

// How one run is stopped: the tool's cancel and the signals of its two threads.
struct RunControl {
    std::shared_ptr<platform::ProcessCancel> cancel;
    RunSignal stopping;     // the application is ending
    RunSignal ticker_done;  // the ticker is to end
    RunSignal first_tick;   // the ticker's first "writing" event is out
};

// The managed state: whether a flash runs, and the threads of the latest one.
class FirmwareState {
public:
    explicit FirmwareState(FlashServices services = {});
    ~FirmwareState();
    FirmwareState(const FirmwareState&) = delete;
    FirmwareState& operator=(const FirmwareState&) = delete;

    [[nodiscard]] bool in_progress() const { return flashing_.load(std::memory_order_acquire); }
    [[nodiscard]] const FlashServices& services() const { return services_; }

    // Sets the flag; false when a flash was in progress already. Of two racing calls one wins.
    bool try_begin() { return !flashing_.exchange(true, std::memory_order_acq_rel); }
    void end() { flashing_.store(false, std::memory_order_release); }

    // Starts a run's ticker and worker, after joining the threads of the run before. When either
    // cannot start, a started ticker is stopped and joined and the error text comes back.
    std::expected<void, std::string> launch(std::shared_ptr<RunControl> control, std::function<void()> ticker,
                                            std::function<void()> worker);

    // At exit: a running tool is killed, the rest of the run cut short and both threads joined.
    // No run is launched afterwards.
    void shut_down();

private:
    void join_threads();

    FlashServices services_;
    std::atomic<bool> flashing_{false};
    std::mutex threads_mutex_;  // guards the three below
    bool closed_ = false;
    std::shared_ptr<RunControl> control_;
    std::thread ticker_;
    std::thread worker_;
};

// The command's body: null once the worker runs, else the error code (the flag is then clear).
std::expected<void, std::string> start_flash(platform::window_shell::AppHandle& app, FirmwareState& state,
                                             std::string_view port, std::optional<std::uint32_t> baud);

// The end of every run that started, in this order: the claim released, the ticker stopped, the
// "done" event, the flag cleared, a warning when it failed.
struct FlashJob;
void finish_flash_run(FlashJob& job, bool success);

// The start of the staging folder's name: "vokta-fw-" + process id + "-" + the port with "/", ":"
// and "\" replaced by "_"; random characters end it.
std::string staging_folder_name(std::uint32_t process_id, std::string_view port);

}  // namespace vokta::firmware_flash
