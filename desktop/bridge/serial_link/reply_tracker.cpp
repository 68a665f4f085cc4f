#include "desktop/bridge/serial_link/reply_tracker.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "desktop/bridge/app_link/bridge_reply.hpp"

namespace vokta::serial_link {

namespace {

void commit_handshake(BridgeReplyTracker& tracker, std::uint32_t fw_proto, SerialLinkState& state, SteadyTime now) {
    const auto seq = state.handshake_counter.fetch_add(1, std::memory_order_acq_rel) + 1;
    const std::scoped_lock peer_lock(state.peer_mutex);
    auto& peer = state.peer;
    peer.handshake_seq = seq;
    if (tracker.mac) {
        peer.mac = std::exchange(tracker.mac, std::nullopt);
    }
    if (tracker.name) {
        peer.name = std::exchange(tracker.name, std::nullopt);
    }
    if (tracker.version) {
        peer.version = std::exchange(tracker.version, std::nullopt);
    }
    peer.ios_profile = std::exchange(tracker.ios_profile, IosProfile::not_reported);
    peer.fw_proto = fw_proto;
    peer.hid_connected = HidConnected::not_reported;
    ++peer.session_epoch;
    peer.updated_at = now;
    // A new handshake means a restarted bridge: app-link mode must be armed again and the load
    // clamp and the firmware's load figures start over.
    state.applink_armed.store(false, std::memory_order_release);
    state.reset_load_clamp();
    const std::scoped_lock load_lock(state.firmware_load_mutex);
    state.firmware_load.reset();
}

}  // namespace

void track_reply(BridgeReplyTracker& tracker, std::string_view line, SerialLinkState& state, SteadyTime now) {
    std::visit(
        [&](const auto& reply) {
            using Reply = std::decay_t<decltype(reply)>;
            namespace r = app_link::bridge_reply;
            if constexpr (std::is_same_v<Reply, r::Mac>) {
                tracker = BridgeReplyTracker{};
                tracker.mac = reply.board_id;
            } else if constexpr (std::is_same_v<Reply, r::MacInvalid>) {
                tracker = BridgeReplyTracker{};
            } else if constexpr (std::is_same_v<Reply, r::Name>) {
                tracker.name = BridgeName{reply.manufacturer, reply.product};
            } else if constexpr (std::is_same_v<Reply, r::Version>) {
                tracker.version = reply.text;
            } else if constexpr (std::is_same_v<Reply, r::Profile>) {
                tracker.ios_profile = reply.profile == app_link::BridgeProfile::ios ? IosProfile::ios
                                                                                    : IosProfile::android;
            } else if constexpr (std::is_same_v<Reply, r::Handshake>) {
                commit_handshake(tracker, reply.fw_proto, state, now);
            } else if constexpr (std::is_same_v<Reply, r::HidReady>) {
                const std::scoped_lock lock(state.peer_mutex);
                state.peer.hid_connected = HidConnected::yes;
                state.peer.updated_at = now;
            } else if constexpr (std::is_same_v<Reply, r::HidWaiting>) {
                const std::scoped_lock lock(state.peer_mutex);
                if (state.peer.hid_connected != HidConnected::no) {
                    ++state.peer.session_epoch;
                }
                state.peer.hid_connected = HidConnected::no;
                state.peer.updated_at = now;
            }
        },
        app_link::parse_bridge_reply(line));
}

}  // namespace vokta::serial_link
