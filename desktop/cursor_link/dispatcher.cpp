#include "desktop/cursor_link/dispatcher.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"
#include "desktop/cursor_link/calibration_messages.hpp"
#include "desktop/cursor_link/display_reports.hpp"
#include "desktop/cursor_link/handshake.hpp"

namespace vokta::cursor_link {
namespace {

using Handler = void (*)(CursorLink&, const MessageWords&, const MessageOrigin&, AppHandle&);

void hello(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle& app) {
    handle_hello(link, words.arg, words.rest, origin, app);
}

void ping(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle& app) {
    handle_ping(link, words.arg, origin, app);
}

// The display and calibration kinds: REST alone, or ARG and REST.
template <void (*H)(CursorLink&, std::string_view, const MessageOrigin&, AppHandle&)>
void rest_only(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle& app) {
    H(link, words.rest, origin, app);
}
template <void (*H)(CursorLink&, std::string_view, const MessageOrigin&)>
void rest_quiet(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle&) {
    H(link, words.rest, origin);
}
template <void (*H)(CursorLink&, std::string_view, std::string_view, const MessageOrigin&)>
void arg_rest(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle&) {
    H(link, words.arg, words.rest, origin);
}
void cal(CursorLink& link, const MessageWords& words, const MessageOrigin& origin, AppHandle& app) {
    handle_cal(link, words.arg, words.rest, origin, app);
}

constexpr std::array<std::pair<std::string_view, Handler>, 12> kHandlers{{
    {"HELLO", &hello},
    {"PING", &ping},
    {"DEV", &rest_only<&handle_device>},
    {"DSTATE", &rest_only<&handle_display_state>},
    {"DSDIRTY", &rest_only<&handle_display_dirty>},
    {"ROT", &rest_only<&handle_rotation>},
    {"CAL", &cal},
    {"ACK", &arg_rest<&handle_ack>},
    {"CURSOR_CONTEXT_READY", &arg_rest<&handle_context_ready>},
    {"LOG", &rest_quiet<&handle_log>},
    {"LOG2", &rest_quiet<&handle_log2>},
    {"CDIAG", &rest_quiet<&handle_cdiag>},
}};

}  // namespace

MessageWords split_message(std::string_view text) {
    MessageWords words;
    const std::size_t first = text.find(' ');
    if (first == std::string_view::npos) {
        words.kind = text;
        return words;
    }
    words.kind = text.substr(0, first);
    const std::string_view after = text.substr(first + 1);
    const std::size_t second = after.find(' ');
    if (second == std::string_view::npos) {
        words.arg = after;
        return words;
    }
    words.arg = after.substr(0, second);
    words.rest = common::trim(after.substr(second + 1));
    return words;
}

bool passes_route_gate(bool bridge_route_active, const MessageOrigin& origin) {
    if (bridge_route_active) {
        const auto* bridge = std::get_if<BridgeOrigin>(&origin);
        return bridge != nullptr && bridge->flag;
    }
    return std::holds_alternative<LanOrigin>(origin);
}

bool match_peer_endpoint(LinkFields& fields, const MessageOrigin& origin, Instant now) {
    if (!fields.peer) {
        return false;
    }
    PeerRecord& peer = *fields.peer;
    if (const auto* bridge = std::get_if<BridgeOrigin>(&origin)) {
        if (!peer.bridge_clock || peer.bridge_flag != bridge->flag) {
            return false;
        }
        peer.bridge_clock = now;
        return true;
    }
    if (!peer.lan_clock || !peer.reply_origin || !std::holds_alternative<LanOrigin>(*peer.reply_origin) ||
        !same_origin(*peer.reply_origin, origin)) {
        return false;
    }
    peer.lan_clock = now;
    return true;
}

bool peer_matches_origin(LinkFields& fields, const MessageOrigin& origin, Instant now) {
    if (!fields.peer) {
        return false;
    }
    (void)match_peer_endpoint(fields, origin, now);
    const PeerRecord& peer = *fields.peer;
    if (fields.bridge_route_active) {
        const auto* bridge = std::get_if<BridgeOrigin>(&origin);
        return peer.bridge_clock && peer.bridge_flag && bridge != nullptr && bridge->flag;
    }
    return peer.lan_clock && peer.reply_origin && same_origin(*peer.reply_origin, origin);
}

bool is_from_peer(CursorLink& link, const MessageOrigin& origin) {
    const Instant now = link.now();
    auto fields = link.state().lock();
    return peer_matches_origin(*fields, origin, now);
}

void dispatch_message(CursorLink& link, std::string_view text, const MessageOrigin& origin, AppHandle& app) {
    bool bridge_route_active = false;
    {
        const auto fields = link.state().lock();
        bridge_route_active = fields->bridge_route_active;
    }
    if (!passes_route_gate(bridge_route_active, origin)) {
        return;
    }
    const MessageWords words = split_message(text);
    for (const auto& [kind, handler] : kHandlers) {
        if (kind == words.kind) {
            handler(link, words, origin, app);
            // The receive loop records LAN peers itself; one recorded from the bridge route
            // must wake it to be watched.
            if (!std::holds_alternative<LanOrigin>(origin)) {
                link.watch_peer_liveness();
            }
            return;
        }
    }
}

}  // namespace vokta::cursor_link
