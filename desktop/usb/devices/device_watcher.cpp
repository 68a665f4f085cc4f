#include "desktop/usb/devices/device_watcher.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/usb/devices/log_target.hpp"
#include "platform/thread_name.hpp"

namespace vokta::devices {
namespace {

std::string_view state_title(SnapshotState state) {
    switch (state) {
        case SnapshotState::Disconnected: return "Disconnected";
        case SnapshotState::Unactivated: return "Unactivated";
        case SnapshotState::Ready: return "Ready";
        case SnapshotState::Running: return "Running";
    }
    return "Disconnected";
}

std::string_view flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string snapshot_signature(const DeviceSnapshot& snapshot) {
    std::string out(state_title(snapshot.state));
    for (const auto& phone : snapshot.phones) {
        out += "|p:" + phone.platform_id + ":" + (phone.state == PhoneState::Ready ? "Ready" : "Unactivated") + ":";
        out += flag(phone.rejected.has_value());
    }
    for (const auto& bridge : snapshot.bridges) {
        out += "|b:" + bridge.platform_id + ":";
        out += flag(bridge.serial_driver_ok);
    }
    for (const auto& other : snapshot.others) out += "|o:" + other.platform_id;
    return out;
}

std::optional<std::string> choose_bridge_port(app_link::DataRoute route, BridgeRoute& bridge) {
    if (route == app_link::DataRoute::Lan || bridge.flashing()) return std::nullopt;
    if (auto active = bridge.active_link_port()) return active;
    std::vector<std::string> names;
    for (auto& port : bridge.list_ports()) {
        if (port.vid && is_usb_serial_adapter(*port.vid)) names.push_back(std::move(port.port));
    }
    std::ranges::sort(names);
    const auto [first, last] = std::ranges::unique(names);
    names.erase(first, last);
    if (names.size() != 1) return std::nullopt;
    const auto opened = bridge.open_and_ping(names.front());
    if (!opened) {
        VOKTA_LOG_WARN(kLogTarget, "global ESP32 serial open failed: " + opened.error(), {"port", names.front()});
        return std::nullopt;
    }
    if (*opened == PortTrial::not_a_bridge) return std::nullopt;
    return names.front();
}

DeviceWatcher::DeviceWatcher(WatcherServices services) : services_(std::move(services)) {}

void DeviceWatcher::run_cycle() {
    const DeviceSnapshot snapshot = services_.build_snapshot();
    const app_link::DataRoute route = services_.policy ? services_.policy->route() : app_link::DataRoute::Lan;
    if (services_.bridge) services_.bridge->step(choose_bridge_port(route, *services_.bridge));

    std::string signature = snapshot_signature(snapshot);
    if (last_signature_ == signature) return;
    // Kept only once the web app has it, so a failed send is tried again next cycle.
    if (auto failed = services_.emit(kDeviceEvent, json::encode(snapshot))) {
        VOKTA_LOG_WARN(kLogTarget, "emit device event failed: " + *failed);
        return;
    }
    last_signature_ = std::move(signature);
}

void DeviceWatcher::run() {
    for (;;) {
        run_cycle();
        if (!services_.sleep) {
            std::this_thread::sleep_for(kWatchPeriod);
        } else if (!services_.sleep(kWatchPeriod)) {
            return;
        }
    }
}

WatcherThread::WatcherThread(WatcherServices services) {
    if (!services.sleep) {
        services.sleep = [this](std::chrono::milliseconds period) {
            std::unique_lock lock(mutex_);
            return !wake_.wait_for(lock, period, [this] { return stopping_; });
        };
    }
    thread_ = std::thread([watcher = DeviceWatcher(std::move(services))]() mutable {
        (void)platform::set_current_thread_name("vokta-device-watcher");
        watcher.run();
    });
}

WatcherThread::~WatcherThread() { stop(); }

void WatcherThread::stop() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace vokta::devices
