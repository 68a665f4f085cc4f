#include "desktop/cursor_link/receive_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/cursor_link/calibration_log.hpp"
#include "desktop/cursor_link/discovery.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_status.hpp"
#include "platform/environment.hpp"
#include "platform/thread_name.hpp"

namespace vokta::cursor_link {

using namespace std::chrono_literals;

namespace {

void run_receive_loop(CursorLink& link, const std::shared_ptr<LinkSocket>& socket, AppHandle& app,
                      const std::atomic<bool>& stopping) {
    (void)platform::set_current_thread_name("vokta-cursor-link");
    DatagramHandler handler(link, socket);
    std::vector<std::uint8_t> buffer(kReceiveBuffer);
    while (!stopping.load(std::memory_order_acquire)) {
        auto got = socket->receive(buffer, link.liveness_wait());
        if (!got) {
            // A lasting socket fault must not spin the thread. A datagram too long for the buffer
            // is the sender's input, already dropped: pausing for it would let any sender stall
            // the link.
            if (got.error() == ReceiveFailure::Failed) {
                if (link.services().pause) {
                    link.services().pause(kReceiveFailurePause);
                } else {
                    std::this_thread::sleep_for(kReceiveFailurePause);
                }
            }
        } else if (handler.handle(app, std::span(buffer).first(got->size), got->from)) {
            continue;
        }
        check_peer_liveness(link, app);
    }
}

}  // namespace

CursorLink::CursorLink(std::shared_ptr<CursorLinkState> state, LinkServices services)
    : state_(std::move(state)), services_(std::move(services)) {}

CursorLink::~CursorLink() { stop_receiving(); }

void CursorLink::cal_log(std::string_view tag, std::string_view text) const {
    if (services_.cal_log) {
        services_.cal_log(tag, text);
    } else {
        std::fprintf(stderr, "[DEZov] [%.*s] %.*s\n", static_cast<int>(tag.size()), tag.data(),
                     static_cast<int>(text.size()), text.data());
    }
    append_to_session_log(*state_, tag, text);
}

std::string CursorLink::bundled_app_version() const {
    return services_.bundled_app_version ? services_.bundled_app_version() : std::string("0.0.0");
}

std::uint16_t chosen_cursor_port() {
    const auto value = platform::env()->get("VOKTA_CURSOR_PORT");
    if (!value) {
        return kDefaultCursorPort;
    }
    const auto number = common::parse_u32_decimal(common::trim(*value));
    if (!number || *number > 0xFFFF) {
        return kDefaultCursorPort;
    }
    return static_cast<std::uint16_t>(*number);
}

std::expected<std::uint16_t, std::string> CursorLink::start_udp(AppHandle& app, const SocketOpener& open) {
    const std::scoped_lock thread_lock(thread_mutex_);
    if (thread_) {
        return std::unexpected(std::string("spawn cursor-link thread: already running"));
    }
    const std::uint16_t asked = chosen_cursor_port();
    auto socket = open(asked);
    std::uint16_t bound = asked;
    if (!socket) {
        socket = open(0);
        bound = 0;
        if (!socket) {
            return std::unexpected("bind cursor-link socket: " + socket.error().text);
        }
    }
    if (auto timeout = (*socket)->set_receive_timeout(kReceiveTimeout); !timeout) {
        return std::unexpected("set cursor-link read timeout: " + timeout.error().text);
    }
    if (auto local = (*socket)->local_port()) {
        bound = *local;
    }
    {
        auto fields = state_->lock();
        fields->socket = *socket;
        fields->cursor_port = bound;
    }
    socket_ = *socket;
    try {
        thread_.emplace([this, socket = *socket, &app] { run_receive_loop(*this, socket, app, stopping_); });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("spawn cursor-link thread: ") + error.what());
    }
    return bound;
}

void CursorLink::stop_receiving() {
    std::optional<std::thread> thread;
    std::shared_ptr<LinkSocket> socket;
    {
        const std::scoped_lock lock(thread_mutex_);
        thread = std::move(thread_);
        thread_.reset();
        socket = socket_;
    }
    stopping_.store(true, std::memory_order_release);
    if (!thread) {
        return;
    }
    if (socket) {
        socket->wake();
    }
    if (thread->joinable()) {
        thread->join();
    }
}

std::optional<std::chrono::milliseconds> CursorLink::liveness_wait() {
    // Set before the look: a peer recorded after it finds the flag set and wakes the wait.
    waits_without_end_.store(true);
    std::optional<Instant> first;
    {
        const auto fields = state_->lock();
        if (fields->peer) {
            for (const auto& clock : {fields->peer->lan_clock, fields->peer->bridge_clock}) {
                if (clock && (!first || *clock < *first)) {
                    first = clock;
                }
            }
        }
    }
    if (!first) {
        return std::nullopt;
    }
    waits_without_end_.store(false);
    // A route ends once strictly more than the time-out has passed: wake just after it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*first + kPeerTimeout - now()) + 1ms;
    return std::clamp<std::chrono::milliseconds>(left, 1ms, kReceiveTimeout);
}

void CursorLink::watch_peer_liveness() {
    if (!waits_without_end_.exchange(false)) {
        return;
    }
    std::shared_ptr<LinkSocket> socket;
    {
        const std::scoped_lock lock(thread_mutex_);
        socket = socket_;
    }
    if (socket) {
        socket->wake();
    }
}

DatagramHandler::DatagramHandler(CursorLink& link, std::shared_ptr<LanSocket> socket)
    : link_(link), socket_(std::move(socket)) {
    // Every byte of a full buffer may become a three-byte U+FFFD.
    text_.reserve(kReceiveBuffer * 3);
}

bool DatagramHandler::handle(AppHandle& app, std::span<const std::uint8_t> bytes, const LanAddress& from) {
    common::decode_utf8_lossy_into(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text_);
    const std::string_view text = common::trim(text_);
    if (text.starts_with(kDiscoveryPrefix)) {
        answer_discovery(link_, text.substr(kDiscoveryPrefix.size()), from, *socket_);
        return true;
    }
    dispatch_message(link_, text, LanOrigin{from, socket_}, app);
    return false;
}

void check_peer_liveness(CursorLink& link, AppHandle& app) {
    CursorLinkState& state = link.state();
    SwitchReason reason = SwitchReason::None;
    {
        auto fields = state.lock();
        if (!fields->peer) {
            return;
        }
        const Instant now = link.now();
        PeerRecord& peer = *fields->peer;
        const bool lan_out = peer.lan_clock && now - *peer.lan_clock > kPeerTimeout;
        const bool bridge_out = peer.bridge_clock && now - *peer.bridge_clock > kPeerTimeout;
        if (!lan_out && !bridge_out) {
            return;
        }
        if (lan_out) {
            peer.lan_clock.reset();
            fields->switch_reason = SwitchReason::LanLost;
        }
        if (bridge_out) {
            peer.bridge_clock.reset();
            fields->switch_reason = SwitchReason::UsbLost;
        }
        reason = fields->switch_reason;
    }
    bool live = false;
    {
        const auto fields = state.lock();
        if (fields->peer) {
            const PeerRecord& peer = *fields->peer;
            live = fields->bridge_route_active ? peer.bridge_clock && peer.bridge_flag : peer.lan_clock.has_value();
        }
    }
    if (!live) {
        link.cal_log("PC", "peer timeout — calibration aborted");
    }
    emit_link_status(state, app, reason);
}

void send_text(const MessageOrigin& origin, std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (const auto* lan = std::get_if<LanOrigin>(&origin)) {
        if (lan->socket) {
            (void)lan->socket->send_to(lan->address, bytes);
        }
        return;
    }
    const auto& bridge = std::get<BridgeOrigin>(origin);
    if (bridge.sender) {
        (void)bridge.sender->send_message(app_link::message::Text{{bytes.begin(), bytes.end()}});
    }
}

}  // namespace vokta::cursor_link
