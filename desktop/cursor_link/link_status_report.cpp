#include "desktop/cursor_link/link_status_report.hpp"

#include <algorithm>

#include "desktop/cursor_link/link_status.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/atomic_wait.hpp"

namespace vokta::cursor_link {
namespace {

std::optional<Instant> later(std::optional<Instant> a, std::optional<Instant> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

void add_negotiation(CursorLinkStatus& status, const Negotiation& negotiation) {
    if (!negotiation.app_version.empty()) {
        status.app_version = negotiation.app_version;
    }
    status.app_protocol = negotiation.app_protocol;
}

CursorLinkStatus phase_only(std::string phase) {
    CursorLinkStatus status;
    status.phase = std::move(phase);
    return status;
}

}  // namespace

CursorLinkStatus link_status_at(const LinkFields& fields, Instant now) {
    if (fields.peer) {
        const PeerRecord& peer = *fields.peer;
        const LiveRoute kind = live_route(fields);
        const auto last_seen = later(peer.lan_clock, peer.bridge_clock);
        if (kind != LiveRoute::None && last_seen && now - *last_seen <= kLinkedWithin) {
            CursorLinkStatus status;
            status.phase = "connected";
            status.name = peer.name;
            if (!peer.device_key.empty()) {
                status.device_key = peer.device_key;
            }
            status.negotiation = "compatible";
            if (fields.last_negotiation) {
                add_negotiation(status, *fields.last_negotiation);
            }
            status.route = kind == LiveRoute::Bridge ? "usbEsp32" : "lan";
            status.switch_reason = std::string(switch_reason_word(fields.switch_reason));
            return status;
        }
    }
    const auto& verdict = fields.last_negotiation;
    if (!verdict || verdict->verdict == "compatible" || now - verdict->time > kVerdictKept) {
        return phase_only("offline");
    }
    CursorLinkStatus status = phase_only("incompatible");
    status.negotiation = verdict->verdict;
    add_negotiation(status, *verdict);
    return status;
}

DataLinkStatus data_link_status_of(const LinkFields& fields) {
    DataLinkStatus status;
    status.generation = fields.bridge_link ? fields.bridge_link->generation : 0;
    if (fields.bridge_route_active) {
        status.policy = "esp32Usb";
        if (fields.peer && fields.peer->bridge_clock && fields.peer->bridge_flag) {
            status.state = "connected";
        } else if (fields.bridge_link && fields.bridge_link->sender) {
            status.state = "handshaking";
        } else {
            status.state = "connecting";
            status.reason = "bridge_unavailable";
        }
        return status;
    }
    status.policy = "lan";
    if (fields.peer && fields.peer->lan_clock && fields.peer->reply_origin) {
        status.state = "connected";
    } else if (fields.socket) {
        status.state = "connecting";
    } else {
        status.state = "waitingPrerequisite";
        status.reason = "lan_unavailable";
    }
    return status;
}

std::optional<std::string> unpair(CursorLink& link, AppHandle& app) {
    if (auto failed = save_trust_store(link.files(), std::nullopt)) {
        return failed;
    }
    CursorLinkState& state = link.state();
    {
        auto fields = state.lock();
        fields->peer.reset();
        fields->cal_session.reset();
        fields->last_negotiation.reset();
        clear_display_cache(*fields);
    }
    state.wake_stream();
    state.cal_wake.fetch_add(1);
    platform::wake_all(state.cal_wake);
    bool raw_test_ran = false;
    {
        auto session = state.raw_test.lock();
        raw_test_ran = session->has_value();
        session->reset();
    }
    state.end_session_log();
    if (raw_test_ran) {
        state.stop_hid_session();
    }
    emit_link_event(app, phase_only("offline"));
    return std::nullopt;
}

}  // namespace vokta::cursor_link
