#pragma once
// The bridge data route: app-link messages between the desktop and the phone app through the
// bridge board, riding on the serial link the HID side opened (it never opens the port itself).
// Each step brings the route in line with the port the device watcher wants it on: it arms the
// firmware's app-link mode, builds the framed sender and receiver, hands the sender to the cursor
// link and starts the reader "vokta-esp32-link"; failures are retried after a growing back-off.
//
// Lock order: the route's mutex before the cursor link's. The mutex is released while a reader
// is joined and while an open route is re-armed; the reader thread never takes it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/bridge/esp32_route/backoff.hpp"
#include "desktop/bridge/esp32_route/route_status.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/bridge/framed_bulk/usb_link_hooks.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "platform/clock.hpp"

namespace vokta::esp32_route {

// The downlink envelope's 255 bytes less a frame's 8 bytes of overhead.
inline constexpr std::size_t route_frame_limit = 247;
inline constexpr std::chrono::milliseconds arm_timeout{1500};
// Firmware below this protocol carries no app-link traffic.
inline constexpr std::uint32_t min_applink_proto = 3;

// Starts a thread running the body, or says why it could not.
using ThreadSpawner = std::function<std::expected<std::thread, std::string>(std::function<void()> body)>;

struct RouteEnvironment {
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    const platform::WallClock* wall = &platform::system_wall_clock();
    std::chrono::milliseconds arm_wait = arm_timeout;
    // None: a plain std::thread.
    ThreadSpawner spawn;
};

// The flags an open route shares with its reader (and, for peer absence, the status).
struct RouteFlags {
    std::atomic<bool> stop{false};
    std::atomic<bool> peer_absent{false};
    std::atomic<bool> reader_running{true};
};

class Esp32RouteState {
public:
    // `hooks` is the cursor link; null: nobody is told.
    Esp32RouteState(std::shared_ptr<serial_link::BridgeLinkRegistry> links,
                    std::shared_ptr<framed_bulk::UsbLinkHooks> hooks, RouteEnvironment environment = {});
    ~Esp32RouteState();  // shut_down()
    Esp32RouteState(const Esp32RouteState&) = delete;
    Esp32RouteState& operator=(const Esp32RouteState&) = delete;

    // One step toward the wanted port (none: no route).
    void step(const std::optional<std::string>& wanted_port);
    [[nodiscard]] Esp32RouteStatus status();
    // Closes the active route and joins its reader; records no failure.
    void close();
    // Makes a scheduled retry due at once.
    void retry_now();
    // The phone app answered over the route of this generation: the back-off starts over.
    void note_peer_traffic(std::uint64_t generation);
    // Closes the route for good: the application is ending.
    void shut_down();
    // The cursor link, when it comes to be after the route: routes opened from now on tell it.
    void set_usb_link_hooks(std::shared_ptr<framed_bulk::UsbLinkHooks> hooks);

private:
    struct ActiveRoute {
        std::string port;
        std::shared_ptr<serial_link::SerialLink> link;
        std::shared_ptr<RouteFlags> flags;
        std::uint64_t generation = 0;
        std::optional<std::thread> reader;
    };
    struct RetryRecord {
        std::string port;
        std::string error;
        std::chrono::steady_clock::time_point failed_at;
        Seconds delay{0};
        std::uint64_t next_retry_at_ms = 0;
    };
    struct FirmwareTooOld {
        std::string port;
        std::uint32_t proto = 0;
    };

    // Takes the active route out, joins its reader with the lock released, and records a
    // failure on `failed_port` when there is one.
    void close_locked(std::unique_lock<std::mutex>& lock, const std::optional<std::string>& failed_port,
                      bool quietly = false);
    void open_locked(const std::string& port);
    void schedule_retry(const std::string& port, std::string_view error);
    [[nodiscard]] std::uint64_t wall_ms() const;

    const std::shared_ptr<serial_link::BridgeLinkRegistry> links_;
    const RouteEnvironment environment_;

    std::mutex mutex_;
    std::shared_ptr<framed_bulk::UsbLinkHooks> hooks_;
    std::optional<ActiveRoute> active_;
    std::optional<RetryRecord> retry_;
    std::optional<FirmwareTooOld> too_old_;
    std::uint64_t generation_counter_ = 0;
    std::uint32_t attempts_ = 0;
    bool shut_down_ = false;
};

}  // namespace vokta::esp32_route
