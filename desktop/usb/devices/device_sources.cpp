#include "desktop/usb/devices/device_sources.hpp"

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"

namespace vokta::devices {

using commands::CommandContext;
using commands::state_arg;

std::expected<std::shared_ptr<hid_session::HidSessionState>, json::Value> usb_session(const CommandContext& context) {
    auto session = state_arg<hid_session::HidSessionState>(context, kUsbStateKey);
    if (session && !(*session)->services().usb_backend) {
        return std::unexpected(json::Value(commands::state_not_managed_text(context.call.name, kUsbStateKey)));
    }
    return session;
}

devices::DeviceSnapshot current_snapshot(platform::window_shell::AppHandle& app,
                                         const hid_session::HidSessionState& session,
                                         const devices::RejectedDeviceStore& rejected) {
    const auto& services = session.services();
    const std::shared_ptr<const devices::RejectedIndex> index = rejected.current();
    devices::Ch340Check ch340;
    if (auto check = app.state().get<devices::SerialDriverCheck>()) {
        ch340 = [check] { return check->detect(); };
    }
    if (!services.usb_backend) return {};
    return devices::snapshot({*services.usb_backend, services.session_active->load(), index.get(), std::move(ch340)});
}

esp32_route::RouteListeners route_listeners(platform::window_shell::AppHandle& app) {
    return {app.state().get<esp32_route::RouteChangeObserver>(), app.state().get<esp32_route::Esp32RouteControl>()};
}

devices::WatcherServices watcher_services(platform::window_shell::AppHandle& app) {
    devices::WatcherServices services;
    services.build_snapshot = [&app]() -> devices::DeviceSnapshot {
        const auto session = app.state().get<hid_session::HidSessionState>();
        const auto rejected = app.state().get<devices::RejectedDeviceStore>();
        if (!session) return {};
        const devices::RejectedDeviceStore none;
        return current_snapshot(app, *session, rejected ? *rejected : none);
    };
    services.policy = app.state().get<esp32_route::DataRoutePolicyState>();
    services.bridge = app.state().get<devices::BridgeRoute>();
    services.emit = [&app](std::string_view event, const json::Value& payload) -> std::optional<std::string> {
        if (auto sent = app.emit(event, json::to_string(payload)); !sent) return sent.error().text;
        return std::nullopt;
    };
    return services;
}

void start_device_watcher(platform::window_shell::AppHandle& app) {
    if (!app.state().get<hid_session::HidSessionState>()) {
        VOKTA_LOG_WARN("vokta_lib::device", "device watcher not started: the USB state is not managed");
        return;
    }
    if (app.state().get<devices::WatcherThread>()) return;
    (void)app.state().manage(std::make_shared<devices::WatcherThread>(watcher_services(app)));
}

}  // namespace vokta::devices
