#pragma once
// The background watcher that keeps the web app's device view current: every two seconds it
// builds a device snapshot, picks the serial port the ESP32 data route should ride on and lets
// the route act on it, and sends "vokta://device" when something the web app shows has changed.
#include <chrono>
#include <condition_variable>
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

#include "common/json/value.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/usb/devices/device_snapshot.hpp"

namespace vokta::devices {

inline constexpr std::string_view kDeviceEvent = "vokta://device";
inline constexpr std::chrono::milliseconds kWatchPeriod{2000};

// The parts of the snapshot the web app's view depends on, as one text.
std::string snapshot_signature(const DeviceSnapshot& snapshot);

struct SerialPortInfo {
    std::string port;
    std::optional<std::uint16_t> vid;  // USB ports only
};

// What became of a port the watcher opened as the bridge's: the bridge answered, or the device
// behind it is something else and the port was let go.
enum class PortTrial : std::uint8_t { bridge, not_a_bridge };

// What the watcher needs of the bridge link and the ESP32 data route.
class BridgeRoute {
public:
    virtual ~BridgeRoute() = default;
    // True while a firmware flash has the bridge's port.
    [[nodiscard]] virtual bool flashing() = 0;
    // The port of the current bridge link when it is open and its writer runs.
    virtual std::optional<std::string> active_link_port() = 0;
    virtual std::vector<SerialPortInfo> list_ports() = 0;
    // Opens the port as the bridge link and pings it once; only a failed open is an error.
    virtual std::expected<PortTrial, std::string> open_and_ping(const std::string& port) = 0;
    // One step of the ESP32 data route toward the wanted port.
    virtual void step(const std::optional<std::string>& wanted_port) = 0;
};

// The port the data route should use: none on the LAN route or during a flash; else the live
// bridge link's port; else the one USB-serial adapter's port (opened and pinged), if exactly one
// and a bridge answers on it.
std::optional<std::string> choose_bridge_port(app_link::DataRoute route, BridgeRoute& bridge);

struct WatcherServices {
    std::function<DeviceSnapshot()> build_snapshot;
    std::shared_ptr<esp32_route::DataRoutePolicyState> policy;  // null: the LAN route
    std::shared_ptr<BridgeRoute> bridge;           // null: no bridge link in this build
    // Sends the event; an error text when it could not.
    std::function<std::optional<std::string>(std::string_view event, const json::Value& payload)> emit;
    // Waits out the period; false ends the watcher. Empty: the thread sleeps and goes on.
    std::function<bool(std::chrono::milliseconds)> sleep;
};

class DeviceWatcher {
public:
    explicit DeviceWatcher(WatcherServices services);

    void run_cycle();
    // Cycles one period apart until the sleep says to end.
    void run();

    [[nodiscard]] const std::optional<std::string>& last_signature() const { return last_signature_; }

private:
    WatcherServices services_;
    std::optional<std::string> last_signature_;
};

// The watcher on its own thread. It holds the application handle, so it is stopped before the
// window shell goes away.
class WatcherThread {
public:
    // Without a sleep in the services, the thread waits on its stop signal between cycles.
    explicit WatcherThread(WatcherServices services);
    ~WatcherThread();  // stop()
    WatcherThread(const WatcherThread&) = delete;
    WatcherThread& operator=(const WatcherThread&) = delete;

    // Ends the current wait and joins the thread; later calls do nothing.
    void stop();

private:
    std::mutex mutex_;  // guards stopping_; a leaf lock
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vokta::devices
