#pragma once
// Where the device snapshot, the connection intent and the device watcher find their inputs
// among the managed states, shared by the commands and the setup hook.
#include <expected>
#include <memory>
#include <string_view>

#include "desktop/base/commands/command_args.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/usb/devices/device_snapshot.hpp"
#include "desktop/usb/devices/device_watcher.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::devices {

// The HID session state carries the application's USB backend, USB operation lock and session
// flag; commands that need them name it so.
inline constexpr std::string_view kUsbStateKey = "app";

// That state, with its USB backend, or the command's refusal.
std::expected<std::shared_ptr<hid_session::HidSessionState>, json::Value> usb_session(
    const commands::CommandContext& context);

devices::DeviceSnapshot current_snapshot(platform::window_shell::AppHandle& app,
                                         const hid_session::HidSessionState& session,
                                         const devices::RejectedDeviceStore& rejected);

// The cursor link's and the ESP32 data route's listeners, as far as they are managed.
esp32_route::RouteListeners route_listeners(platform::window_shell::AppHandle& app);

// The device watcher's view of the application. The snapshot's states are looked up on every
// cycle, so a state registered after the watcher started is still seen.
devices::WatcherServices watcher_services(platform::window_shell::AppHandle& app);

// Starts the device watcher once and registers it, so the exit sequence can stop it; without
// the USB side's state there is nothing to watch and it is not started.
void start_device_watcher(platform::window_shell::AppHandle& app);

}  // namespace vokta::devices
