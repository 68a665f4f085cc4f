#include "desktop/cursor_link/cursor_link_state.hpp"

#include <cstdio>
#include <iterator>

#include "desktop/cursor_link/calibration_log.hpp"

namespace vokta::cursor_link {

std::string_view switch_reason_word(SwitchReason reason) {
    switch (reason) {
        case SwitchReason::LanUp: return "lanUp";
        case SwitchReason::UsbUp: return "usbUp";
        case SwitchReason::UsbLost: return "usbLost";
        case SwitchReason::LanLost: return "lanLost";
        case SwitchReason::None: break;
    }
    return "none";
}

std::optional<MessageOrigin> live_target(const LinkFields& fields) {
    if (!fields.peer) {
        return std::nullopt;
    }
    const PeerRecord& peer = *fields.peer;
    if (fields.bridge_route_active) {
        if (peer.bridge_clock && peer.bridge_flag && fields.bridge_link) {
            return BridgeOrigin{fields.bridge_link->sender, true};
        }
        return std::nullopt;
    }
    if (!peer.lan_clock || !peer.reply_origin) {
        return std::nullopt;
    }
    if (const auto* bridge = std::get_if<BridgeOrigin>(&*peer.reply_origin)) {
        if (!fields.bridge_link) {
            return std::nullopt;
        }
        return BridgeOrigin{fields.bridge_link->sender, bridge->flag};
    }
    if (!fields.socket) {
        return std::nullopt;
    }
    return LanOrigin{std::get<LanOrigin>(*peer.reply_origin).address, fields.socket};
}

std::uint32_t cursor_rate_hz(const LinkFields& fields) {
    constexpr std::uint32_t lan_hz = 125;
    constexpr std::uint32_t bridge_hz = 60;
    if (!fields.peer) {
        return lan_hz;
    }
    const PeerRecord& peer = *fields.peer;
    if (fields.bridge_route_active) {
        return peer.bridge_clock && peer.bridge_flag ? bridge_hz : lan_hz;
    }
    if (peer.lan_clock && peer.reply_origin) {
        const auto* bridge = std::get_if<BridgeOrigin>(&*peer.reply_origin);
        if (bridge != nullptr && bridge->flag) {
            return bridge_hz;
        }
    }
    return lan_hz;
}

std::uint16_t take_cursor_seq(LinkFields& fields) {
    const std::uint16_t seq = fields.cursor_seq;
    fields.cursor_seq = static_cast<std::uint16_t>(seq + 1U);
    return seq;
}

void purge_expired_pairings(std::map<std::string, Instant, std::less<>>& pending, Instant now) {
    std::erase_if(pending, [now](const auto& entry) { return entry.second <= now; });
}

CursorLinkState::CursorLinkState(std::shared_ptr<CursorSampleSlot> stream_wake, std::function<void()> stop_hid_session)
    : stream_wake_(std::move(stream_wake)), stop_hid_session_(std::move(stop_hid_session)) {}

CursorLinkState::~CursorLinkState() {
    stream_enabled.store(false);
    stream_generation.fetch_add(1);
    wake_stream();
    threads.join_all();
}

void CursorLinkState::set_upload_port(std::uint16_t port) { lock()->upload_port = port; }

std::optional<std::uint16_t> CursorLinkState::upload_port() { return lock()->upload_port; }

std::optional<std::uint16_t> CursorLinkState::cursor_port() { return lock()->cursor_port; }

std::string_view CursorLinkState::route() { return lock()->bridge_route_active ? "esp32Usb" : "lan"; }

std::uint32_t CursorLinkState::cursor_target_hz() { return cursor_rate_hz(*lock()); }

std::optional<CursorTarget> CursorLinkState::cursor_target() {
    const auto fields = lock();
    auto origin = live_target(*fields);
    if (!origin) {
        return std::nullopt;
    }
    return CursorTarget{std::move(*origin), fields->route_generation};
}

std::optional<DeviceFingerprint> CursorLinkState::peer_info() { return lock()->display.device; }

bool CursorLinkState::peer_has_extension(std::string_view name) {
    if (name != kBlobExtension) {
        return false;
    }
    const auto fields = lock();
    return fields->peer && fields->peer->blob_negotiated;
}

void CursorLinkState::reset_discovery() {
    auto fields = lock();
    fields->pending_pairings.clear();
    fields->offers.clear();
}

void CursorLinkState::note_raw_test_ready(std::uint32_t ready_seq, std::int32_t display_id) {
    const auto session = raw_test.lock();
    if (*session) {
        (*session)->ready_seq = ready_seq;
        (*session)->ready_display_id = display_id;
    }
}

void forward_to_sweep(CursorLinkState& state, const CalRecord& record) {
    std::shared_ptr<SweepInbox> inbox;
    {
        const auto sweep = state.sweep_inbox.lock();
        if (sweep->has_value()) inbox = (*sweep)->inbox;
    }
    if (inbox) {
        // The sweep's verdict needs every record, so none is dropped for room.
        (void)inbox->push(record, common::Delivery::MustDeliver);
    }
}

void CursorLinkState::end_session_log() {
    // Taken out under the lock and let go after it, so the file closes with no lock held.
    std::shared_ptr<SessionLogWriter> detached;
    {
        auto log = session_log.lock();
        detached = std::move(*log);
        log->reset();
    }
    if (detached) {
        std::fprintf(stderr, "[DEZov] [PC] %s\n", kSessionEndLine.data());
        write_session_log_line(*detached, "PC", kSessionEndLine);
        detached->flush();
    }
}

void CursorLinkState::stop_hid_session() {
    if (stop_hid_session_) {
        stop_hid_session_();
    }
}

void CursorLinkState::wake_stream() {
    if (stream_wake_) {
        cursor_stream::wake(*stream_wake_);
    }
}

}  // namespace vokta::cursor_link
