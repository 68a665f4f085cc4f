#include "desktop/cursor_link/calibration_requests.hpp"

#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "platform/atomic_wait.hpp"

namespace vokta::cursor_link {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t ms_since(Clock::time_point since) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

enum class AckWait : std::uint8_t { Acked, Aborted, TimeLeft };

// Waits on `cal_wake` until the number is acknowledged, the session is gone or `wait` has
// passed since `from`; the state lock is held only to look.
AckWait await_ack(CursorLinkState& state, const std::string& session_id, std::uint32_t seq, Clock::time_point from,
                  std::chrono::milliseconds wait) {
    while (true) {
        std::uint32_t seen = 0;
        {
            const auto fields = state.lock();
            if (!fields->cal_session || fields->cal_session->session_id != session_id) return AckWait::Aborted;
            if (fields->cal_session->acked.contains(seq)) return AckWait::Acked;
            seen = state.cal_wake.load();
        }
        const auto left = from + wait - Clock::now();
        if (left <= Clock::duration::zero()) return AckWait::TimeLeft;
        (void)platform::wait_on_word(state.cal_wake, seen, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    }
}

}  // namespace

std::expected<void, std::string> send_text_checked(const MessageOrigin& origin, std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (const auto* lan = std::get_if<LanOrigin>(&origin)) {
        if (!lan->socket) return std::unexpected(std::string("cursor-link socket not open"));
        if (auto sent = lan->socket->send_to(lan->address, bytes); !sent) return std::unexpected(sent.error().text);
        return {};
    }
    const auto& bridge = std::get<BridgeOrigin>(origin);
    if (!bridge.sender) return std::unexpected(framed_bulk::AppLinkError::closed().to_string());
    if (auto sent = bridge.sender->send_message(app_link::message::Text{{bytes.begin(), bytes.end()}}); !sent) {
        return std::unexpected(sent.error().to_string());
    }
    return {};
}

std::string cal_request_text(std::string_view session_id, std::uint32_t seq, std::string_view name,
                             std::string_view detail) {
    std::string text = "CAL " + std::string(session_id) + " " + std::to_string(seq) + " " + std::string(name);
    if (!detail.empty()) text += " " + std::string(detail);
    return text;
}

std::expected<std::uint32_t, std::string> send_cal_request(CursorLink& link, std::string_view name,
                                                           std::string_view detail) {
    CursorLinkState& state = link.state();
    std::uint32_t seq = 0;
    std::string session_id;
    MessageOrigin target;
    {
        auto fields = state.lock();
        auto live = live_target(*fields);
        if (!live) return std::unexpected(std::string("no_peer"));
        if (!fields->cal_session) return std::unexpected(std::string("cal_not_active"));
        seq = fields->cal_session->next_seq++;
        session_id = fields->cal_session->session_id;
        target = std::move(*live);
    }
    const std::string text = cal_request_text(session_id, seq, name, detail);
    const std::string head = "tx CAL " + std::string(name) + " seq=" + std::to_string(seq);
    link.cal_log("PC", head + " args='" + std::string(detail) + "'");
    const auto start = Clock::now();
    for (std::size_t i = 0; i < kCalAttemptWaits.size(); ++i) {
        const auto wait = kCalAttemptWaits[i];
        const auto sent_at = Clock::now();
        const auto sent = send_text_checked(target, text);
        link.cal_log("PC", head + " attempt=" + std::to_string(i + 1) + "/6 timeoutMs=" + std::to_string(wait.count()) +
                               " send=" + (sent ? std::string("ok") : "error:" + sent.error()));
        switch (await_ack(state, session_id, seq, Clock::now(), wait)) {
            case AckWait::Aborted:
                link.cal_log("PC", head + " aborted");
                return std::unexpected(std::string("cal_aborted"));
            case AckWait::Acked:
                link.cal_log("PC", "rx ACK CAL " + std::string(name) + " seq=" + std::to_string(seq) + " attempt=" +
                                       std::to_string(i + 1) + " rttMs=" + std::to_string(ms_since(sent_at)) +
                                       " totalMs=" + std::to_string(ms_since(start)));
                return seq;
            case AckWait::TimeLeft: break;
        }
    }
    link.cal_log("PC", head + " gave up attempts=6 totalMs=" + std::to_string(ms_since(start)) + " (no ACK)");
    return std::unexpected(std::string("app_timeout"));
}

std::expected<void, std::string> request_phone_diagnostics(CursorLinkState& state, std::string_view name,
                                                           const std::optional<std::string>& detail) {
    const std::uint32_t hz = state.cursor_target_hz();
    std::optional<MessageOrigin> target;
    {
        const auto fields = state.lock();
        target = live_target(*fields);
    }
    if (!target) return std::unexpected(std::string("no_peer"));
    std::string text = "CDIAGREQ " + std::string(name);
    if (detail && !detail->empty()) text += " " + *detail;
    text += " hz=" + std::to_string(hz);
    return send_text_checked(*target, text);
}

}  // namespace vokta::cursor_link
