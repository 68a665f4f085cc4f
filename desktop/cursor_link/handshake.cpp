#include "desktop/cursor_link/handshake.hpp"

#include <openssl/crypto.h>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/desktop_id.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_payloads.hpp"
#include "desktop/cursor_link/link_status.hpp"
#include "desktop/cursor_link/log_target.hpp"
#include "desktop/cursor_link/pairing.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "desktop/cursor_link/timestamp.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "platform/window_shell/shell.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

bool secrets_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Where a message to the phone would go by the handshake's rule: it needs no channel.
std::optional<MessageOrigin> endpoint_target(const LinkFields& fields) {
    if (!fields.peer) {
        return std::nullopt;
    }
    const PeerRecord& peer = *fields.peer;
    if (fields.bridge_route_active) {
        if (peer.bridge_clock && peer.bridge_flag) {
            return BridgeOrigin{nullptr, true};
        }
        return std::nullopt;
    }
    if (peer.lan_clock && peer.reply_origin) {
        return *peer.reply_origin;
    }
    return std::nullopt;
}

bool targets_differ(const std::optional<MessageOrigin>& a, const std::optional<MessageOrigin>& b) {
    if (a.has_value() != b.has_value()) {
        return true;
    }
    return a && !same_origin(*a, *b);
}

struct Reply {
    std::string verdict;
    bool features = false;
    std::optional<std::string> desktop_id;
    std::optional<std::string> secret;
    std::optional<std::uint16_t> upload_port;
};

Reply verdict_reply(std::string verdict, bool features) {
    Reply reply;
    reply.verdict = std::move(verdict);
    reply.features = features;
    return reply;
}

void send_hi(CursorLink& link, AppHandle& app, const MessageOrigin& origin, const Reply& reply) {
    json::Value hi = json::Value::object();
    hi["bundledAppVersion"] = link.bundled_app_version();
    if (reply.desktop_id) {
        hi["desktopId"] = *reply.desktop_id;
    }
    hi["desktopVersion"] = app.config().version;
    if (reply.features) {
        json::Value features = json::Value::array();
        for (const std::string_view tag : desktop_features()) {
            features.push_back(std::string(tag));
        }
        hi["features"] = std::move(features);
    }
    hi["protocol"] = kProtocolVersion;
    if (reply.secret) {
        hi["secret"] = *reply.secret;
    }
    if (reply.upload_port) {
        hi["uploadPort"] = *reply.upload_port;
    }
    hi["verdict"] = reply.verdict;
    json::sort_keys(hi);
    send_text(origin, "HI " + json::to_string(hi));
}

// Whether the message comes from the linked phone's own endpoint on the route it came by: the
// endpoint its LAN clock was set by, or the bridge with its flag. Read under the state lock.
bool from_linked_endpoint(const LinkFields& fields, const MessageOrigin& origin) {
    if (!fields.peer) {
        return false;
    }
    const PeerRecord& peer = *fields.peer;
    if (const auto* bridge = std::get_if<BridgeOrigin>(&origin)) {
        return peer.bridge_clock && peer.bridge_flag == bridge->flag;
    }
    return peer.lan_clock && peer.reply_origin && same_origin(*peer.reply_origin, origin);
}

// Whether the words a LAN address presents are, for now, not looked up among the live codes:
// it guessed too often. The linked endpoint is let through by its callers, so that forged or
// neighbouring guesses never cut the linked phone off. Takes the throttle's lock alone.
bool code_lookups_held_back(CursorLink& link, const MessageOrigin& origin, Instant now) {
    const auto* lan = std::get_if<LanOrigin>(&origin);
    return lan != nullptr && link.throttle().blocked(lan->address, now);
}

// A code-shaped word that is no live code: a guess, counted against its address and every offer.
void note_guess(CursorLink& link, AppHandle& app, const LanOrigin& origin, Instant now) {
    link.throttle().note_event(origin.address, now);
    note_failed_code(link, app);
}

// Whether a refusal to this origin is still answered; over the LAN each one counts against the
// sender's address. The bridge is a cable to the desktop itself and is not held back.
bool refusal_answered(CursorLink& link, const MessageOrigin& origin) {
    const auto* lan = std::get_if<LanOrigin>(&origin);
    if (lan == nullptr) {
        return true;
    }
    const Instant now = link.now();
    if (link.refusals().blocked(lan->address, now)) {
        return false;
    }
    link.refusals().note_event(lan->address, now);
    return true;
}

// The state a refused hello changes is changed whether or not the refusal is still answered:
// it costs no output, and without it a named code would outlive its refusal and a route would
// stay up to an app that cannot speak the protocol. Only the reply and the event are bounded.
void refuse_incompatible(CursorLink& link, AppHandle& app, std::string_view arg, const MessageOrigin& origin,
                         const AppHandshake& hello, const std::string& verdict) {
    CursorLinkState& state = link.state();
    const Instant now = link.now();
    const bool held_back = code_lookups_held_back(link, origin, now);
    bool from_endpoint = false;
    {
        auto fields = state.lock();
        fields->last_negotiation = Negotiation{hello.app_version, now, verdict, hello.protocol};
        purge_expired_pairings(fields->pending_pairings, now);
        from_endpoint = from_linked_endpoint(*fields, origin);
        if (!held_back || from_endpoint) {
            if (const auto code = fields->pending_pairings.find(arg); code != fields->pending_pairings.end()) {
                fields->pending_pairings.erase(code);
            }
        }
        if (from_endpoint) {
            PeerRecord& peer = *fields->peer;
            if (std::holds_alternative<BridgeOrigin>(origin)) {
                peer.bridge_clock.reset();
                fields->switch_reason = SwitchReason::UsbLost;
            } else {
                peer.lan_clock.reset();
                fields->switch_reason = SwitchReason::LanLost;
            }
        }
    }
    state.wake_stream();
    // The linked endpoint's refusal ends its route, so it comes once per link and is always told.
    if (!from_endpoint && !refusal_answered(link, origin)) {
        return;
    }
    send_hi(link, app, origin, verdict_reply(verdict, false));
    CursorLinkStatus status;
    status.phase = "incompatible";
    status.negotiation = verdict;
    if (!hello.app_version.empty()) {
        status.app_version = hello.app_version;
    }
    status.app_protocol = hello.protocol;
    emit_link_event(app, status);
}

// Remembers the phone. A failed save does not stop the handshake (the phone links for this run
// and the file stays as it was), but the phone will not be known again: the failure is logged
// here and told to the web app once the link is announced.
std::optional<std::string> save_trusted(const CursorLink& link, const std::string& device_key,
                                        const std::string& secret, const std::string& name, const AppHandshake& hello) {
    auto failed = save_trust_store(link.files(),
                                   TrustedDevice{device_key, secret, name, hello.app_version, now_rfc3339()});
    if (failed) {
        VOKTA_LOG_WARN(log_target, "trust store: the paired phone could not be saved", {"error", *failed});
    }
    return failed;
}

struct Admitted {
    std::string secret;
    std::optional<std::string> save_error;
};

// The first pairing over the LAN: the secret to hand out, or none when the phone is not let in
// (and gets no answer). The code stays live, so a phone whose answer was lost, or that asks
// again from a new socket, is answered again; a known device key keeps its secret.
std::optional<Admitted> pair_with_code(CursorLink& link, AppHandle& app, std::string_view arg, const LanOrigin& origin,
                                       const AppHandshake& hello, const std::string& name) {
    const Instant now = link.now();
    const bool held_back = code_lookups_held_back(link, origin, now);
    bool live = false;
    {
        auto fields = link.state().lock();
        if (held_back && !from_linked_endpoint(*fields, origin)) {
            return std::nullopt;
        }
        purge_expired_pairings(fields->pending_pairings, now);
        live = fields->pending_pairings.contains(arg);
    }
    if (!live) {
        if (is_code_shaped(arg)) {
            note_guess(link, app, origin, now);
        }
        return std::nullopt;
    }
    const TrustStore trust = load_trust_store(link.files());
    std::string secret;
    if (trust.device && !hello.device_key.empty() && trust.device->device_key == hello.device_key) {
        secret = trust.device->secret;
    } else {
        auto fresh = make_random_hex_id(*link.files().random);
        if (!fresh) {
            return std::nullopt;
        }
        secret = std::move(*fresh);
    }
    if (!link.state().lock()->pending_pairings.contains(arg)) {
        return std::nullopt;  // stopped or reset meanwhile
    }
    Admitted admitted{std::move(secret), std::nullopt};
    admitted.save_error = save_trusted(link, hello.device_key, admitted.secret, name, hello);
    return admitted;
}

}  // namespace

AppHandshake read_hello(std::string_view rest) {
    if (auto hello = json::decode_text<AppHandshake>(rest)) {
        return std::move(*hello);
    }
    AppHandshake old_app;
    old_app.model = std::string(rest);
    return old_app;
}

void handle_hello(CursorLink& link, std::string_view arg, std::string_view rest, const MessageOrigin& origin,
                  AppHandle& app) {
    const auto* lan = std::get_if<LanOrigin>(&origin);
    const AppHandshake hello = read_hello(rest);
    const std::string name = hello.model.empty() ? std::string("Phone") : hello.model;
    if (hello.protocol != kProtocolVersion) {
        refuse_incompatible(link, app, arg, origin, hello, hello.protocol == 0 ? "appOutdated" : "desktopOutdated");
        return;
    }

    std::optional<std::string> secret;
    std::optional<std::string> save_error;
    if (lan == nullptr) {
        if (!feature_negotiated(hello.features, kUsbLinkFeature)) {
            link.cal_log("PC", "rx HELLO over ESP32 USB without esp32-usb-link-v1 — handshake rejected");
            send_hi(link, app, origin, verdict_reply("compatible", true));
            return;
        }
        const TrustStore trust = load_trust_store(link.files());
        if (trust.device && !hello.device_key.empty() && trust.device->device_key == hello.device_key) {
            save_error = save_trusted(link, trust.device->device_key, trust.device->secret, name, hello);
        }
    } else if (!hello.secret.empty()) {
        const TrustStore trust = load_trust_store(link.files());
        if (!trust.device || !secrets_equal(trust.device->secret, hello.secret)) {
            if (refusal_answered(link, origin)) {
                send_hi(link, app, origin, verdict_reply("revoked", true));
            }
            return;
        }
        save_error = save_trusted(link, trust.device->device_key, trust.device->secret, name, hello);
        secret = hello.secret;
    } else {
        auto admitted = pair_with_code(link, app, arg, *lan, hello, name);
        if (!admitted) {
            return;
        }
        secret = std::move(admitted->secret);
        save_error = std::move(admitted->save_error);
    }

    CursorLinkState& state = link.state();
    bool route_changed = false;
    {
        const Instant now = link.now();
        auto fields = state.lock();
        const auto before = endpoint_target(*fields);
        fields->last_negotiation = Negotiation{hello.app_version, now, "compatible", kProtocolVersion};
        if (!fields->peer || hello.device_key.empty() || hello.device_key != fields->peer->device_key) {
            clear_display_cache(*fields);
            fields->peer.emplace();
            fields->peer->device_key = hello.device_key;
        }
        fields->display.display_state_seq.reset();
        PeerRecord& peer = *fields->peer;
        peer.name = name;
        peer.blob_negotiated = feature_negotiated(hello.features, kBlobFeature);
        if (const auto* bridge = std::get_if<BridgeOrigin>(&origin)) {
            peer.bridge_clock = now;
            peer.bridge_flag = bridge->flag;
        } else {
            peer.reply_origin = origin;
            peer.lan_clock = now;
        }
        if (targets_differ(before, endpoint_target(*fields))) {
            fields->switch_reason = lan == nullptr ? SwitchReason::UsbUp : SwitchReason::LanUp;
            route_changed = true;
        }
    }
    state.wake_stream();

    Reply reply = verdict_reply("compatible", true);
    if (auto id = desktop_instance_id(link.files())) {
        reply.desktop_id = std::move(*id);
    }
    reply.secret = secret;
    reply.upload_port = state.upload_port();
    send_hi(link, app, origin, reply);

    if (lan == nullptr) {
        std::optional<std::uint64_t> generation;
        {
            const auto fields = state.lock();
            if (fields->bridge_link) {
                generation = fields->bridge_link->generation;
            }
        }
        if (generation && link.services().note_peer_traffic) {
            link.services().note_peer_traffic(*generation);
        }
    }
    if (route_changed) {
        link.cal_log("PC", "route → " + origin_log_text(origin) + (lan == nullptr ? " (usbUp)" : " (lanUp)"));
    }

    CursorLinkStatus status;
    {
        const auto fields = state.lock();
        const auto target = endpoint_target(*fields);
        if (target) {
            const auto* bridge = std::get_if<BridgeOrigin>(&*target);
            if (bridge == nullptr) {
                status.route = "lan";
            } else if (bridge->flag) {
                status.route = "usbEsp32";
            }
        }
        status.switch_reason = std::string(switch_reason_word(fields->switch_reason));
    }
    status.phase = "connected";
    status.name = name;
    if (!hello.device_key.empty()) {
        status.device_key = hello.device_key;
    }
    status.negotiation = "compatible";
    if (!hello.app_version.empty()) {
        status.app_version = hello.app_version;
    }
    status.app_protocol = kProtocolVersion;
    emit_link_event(app, status);
    if (save_error) {
        (void)app.emit(kTrustEvent, payload_text(TrustNotice{"saveFailed", std::move(*save_error)}));
    }
}

void handle_ping(CursorLink& link, std::string_view arg, const MessageOrigin& origin, AppHandle& app) {
    const auto* lan = std::get_if<LanOrigin>(&origin);
    const Instant now = link.now();
    const bool held_back = code_lookups_held_back(link, origin, now);
    CursorLinkState& state = link.state();
    bool reply = false;
    bool linked_by_code = false;
    bool stranger_guess = false;
    {
        auto fields = state.lock();
        // The linked endpoint is answered whatever it names, so its word need not be looked up.
        const bool matched = match_peer_endpoint(*fields, origin, now);
        bool live_code = false;
        if (lan != nullptr) {
            purge_expired_pairings(fields->pending_pairings, now);
            live_code = !matched && !held_back && fields->pending_pairings.contains(arg);
        }
        if (!live_code) {
            reply = matched;
            stranger_guess = !matched && !held_back && lan != nullptr && is_code_shaped(arg);
        } else if (fields->peer) {
            reply = true;
        } else {
            clear_display_cache(*fields);
            PeerRecord& peer = fields->peer.emplace();
            peer.reply_origin = origin;
            peer.lan_clock = now;
            fields->switch_reason = SwitchReason::LanUp;
            reply = true;
            linked_by_code = true;
        }
    }
    if (stranger_guess) {
        note_guess(link, app, *lan, now);
    }
    if (linked_by_code) {
        state.wake_stream();
    }
    if (reply) {
        send_text(origin, "OK");
    }
}

}  // namespace vokta::cursor_link
