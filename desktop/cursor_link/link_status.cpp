#include "desktop/cursor_link/link_status.hpp"

#include "platform/atomic_wait.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::cursor_link {

LiveRoute live_route(const LinkFields& fields) {
    if (!fields.peer) {
        return LiveRoute::None;
    }
    const PeerRecord& peer = *fields.peer;
    if (fields.bridge_route_active) {
        return peer.bridge_clock && peer.bridge_flag ? LiveRoute::Bridge : LiveRoute::None;
    }
    if (!peer.lan_clock || !peer.reply_origin) {
        return LiveRoute::None;
    }
    const auto* bridge = std::get_if<BridgeOrigin>(&*peer.reply_origin);
    return bridge != nullptr && bridge->flag ? LiveRoute::Bridge : LiveRoute::Lan;
}

void emit_link_event(AppHandle& app, const CursorLinkStatus& status) {
    (void)app.emit(kLinkEvent, payload_text(status));
}

void emit_cal_event(AppHandle& app, const CalRecord& record) { (void)app.emit(kCalEvent, payload_text(record)); }

void clear_display_cache(LinkFields& fields) { fields.display = DisplayCache{}; }

void emit_link_status(CursorLinkState& state, AppHandle& app, SwitchReason reason) {
    state.wake_stream();
    CursorLinkStatus status;
    LiveRoute route = LiveRoute::None;
    {
        const auto fields = state.lock();
        route = live_route(*fields);
        if (route != LiveRoute::None) {
            status.name = fields->peer->name;
            if (!fields->peer->device_key.empty()) {
                status.device_key = fields->peer->device_key;
            }
            if (fields->last_negotiation) {
                if (!fields->last_negotiation->app_version.empty()) {
                    status.app_version = fields->last_negotiation->app_version;
                }
                status.app_protocol = fields->last_negotiation->app_protocol;
            }
        }
    }
    if (route == LiveRoute::None) {
        go_offline(state, app, reason);
        return;
    }
    status.phase = "connected";
    status.negotiation = "compatible";
    status.route = route == LiveRoute::Bridge ? "usbEsp32" : "lan";
    status.switch_reason = std::string(switch_reason_word(reason));
    emit_link_event(app, status);
}

void go_offline(CursorLinkState& state, AppHandle& app, SwitchReason reason) {
    bool had_peer = false;
    {
        auto fields = state.lock();
        had_peer = fields->peer.has_value();
        fields->peer.reset();
        fields->cal_session.reset();
        clear_display_cache(*fields);
    }
    if (!had_peer) {
        return;
    }
    state.wake_stream();
    bool raw_test_ran = false;
    {
        auto session = state.raw_test.lock();
        raw_test_ran = session->has_value();
        session->reset();
    }
    state.end_session_log();
    state.cal_wake.fetch_add(1);
    platform::wake_all(state.cal_wake);
    if (raw_test_ran) {
        state.stop_hid_session();
    }
    CursorLinkStatus status;
    status.phase = "offline";
    status.switch_reason = std::string(switch_reason_word(reason));
    emit_link_event(app, status);
}

}  // namespace vokta::cursor_link
