#include "desktop/cursor_link/cursor_stream_pacer.hpp"

#include <algorithm>
#include <limits>

#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"

namespace vokta::cursor_link::cursor_stream {
namespace {

bool same_origin_fields(const MessageOrigin& a, const MessageOrigin& b) {
    if (const auto* lan = std::get_if<LanOrigin>(&a)) {
        const auto* other = std::get_if<LanOrigin>(&b);
        return other != nullptr && lan->address == other->address && lan->socket == other->socket;
    }
    const auto& bridge = std::get<BridgeOrigin>(a);
    const auto* other = std::get_if<BridgeOrigin>(&b);
    return other != nullptr && bridge.flag == other->flag && bridge.sender == other->sender;
}

}  // namespace

bool same_snapshot(const std::optional<CursorTarget>& a, const std::optional<CursorTarget>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return a->route_generation == b->route_generation && same_origin_fields(a->origin, b->origin);
}

std::chrono::nanoseconds interval_for(const MessageOrigin& origin) {
    const auto* bridge = std::get_if<BridgeOrigin>(&origin);
    return bridge != nullptr && bridge->flag ? kBridgeInterval : kLanInterval;
}

bool StreamPacer::take_snapshot(std::optional<CursorTarget> target) {
    if (same_snapshot(snapshot_, target)) {
        return false;
    }
    snapshot_ = std::move(target);
    gate_.reset();
    if (snapshot_) {
        const auto interval = interval_for(snapshot_->origin);
        gate_.emplace(interval, interval / 4);
    }
    last_sent_.reset();
    failures_ = 0;
    retry_at_.reset();
    paced_flag = false;
    return true;
}

Decision StreamPacer::decide(Instant now, std::optional<Instant> pending_since) {
    if (!gate_) {
        return Decision{.send = false, .deadline = std::nullopt, .idle = false, .paced = false};
    }
    if (!pending_since) {
        return Decision{.send = false, .deadline = std::nullopt, .idle = true, .paced = false};
    }
    // A quiet interval re-opens the gate; a position too soon after a send or a skip waits
    // for the gate's deadline while that lies ahead.
    const rate_gate::PollAnswer answer = gate_->poll(*pending_since, now);
    std::optional<Instant> deadline = answer.wait_until;
    if (retry_at_ && *retry_at_ > now) {
        return Decision{.send = false,
                        .deadline = deadline ? std::max(*retry_at_, *deadline) : *retry_at_,
                        .idle = false,
                        .paced = false};
    }
    if (deadline) {
        return Decision{.send = false, .deadline = deadline, .idle = false, .paced = false};
    }
    return Decision{.send = true, .deadline = std::nullopt, .idle = false, .paced = gate_->next().has_value()};
}

bool StreamPacer::apply(SendResult result, Instant now, Position sent) {
    switch (result) {
        case SendResult::Stale: return false;
        case SendResult::Sent:
            if (gate_) {
                (void)gate_->next_deadline(now);
            }
            last_sent_ = sent;
            failures_ = 0;
            retry_at_.reset();
            return true;
        case SendResult::NoRoute:
        case SendResult::Failed: break;
    }
    if (gate_) {
        (void)gate_->next_deadline(now);
        if (failures_ < std::numeric_limits<std::uint32_t>::max()) {
            ++failures_;
        }
        const std::uint32_t doublings = std::min<std::uint32_t>(failures_ - 1, 16);
        const auto backoff = std::min<std::chrono::nanoseconds>(gate_->pace().interval * (std::int64_t{1} << doublings),
                                                                kLongestBackoff);
        retry_at_ = now + backoff;
    }
    return true;
}

void StreamPacer::note_skip(Instant now) {
    if (gate_) {
        gate_->mark(now);
    }
}

std::optional<Instant> StreamPacer::next_deadline() const { return gate_ ? gate_->next() : std::nullopt; }

std::uint64_t StreamPacer::rate() const {
    if (!snapshot_) {
        return 1;
    }
    return interval_for(snapshot_->origin) == kBridgeInterval ? 60 : 125;
}

void record_cadence(std::uint64_t now_us, bool paced, bool previous_paced, std::uint64_t rate) {
    serial_diag::CadenceFigures& figures = serial_diag::cadence_figures();
    std::uint64_t unset = 0;
    (void)figures.first_send_us.compare_exchange_strong(unset, now_us);
    const std::uint64_t last = figures.last_send_us.exchange(now_us);
    if (last < 1 || last > now_us) {
        return;
    }
    const std::uint64_t gap = now_us - last;
    if (paced && previous_paced && gap <= 4'000'000 / std::max<std::uint64_t>(rate, 1)) {
        figures.paced_gap_us += gap;
    } else {
        ++figures.breaks;
        figures.break_gap_us += gap;
    }
}

}  // namespace vokta::cursor_link::cursor_stream
