#include "desktop/cursor_link/cursor_stream.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "desktop/base/precise_wait/timer_lease.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/cursor_link/log_target.hpp"
#include "desktop/runtime_engine/pointer_cell/process_clock.hpp"

namespace vokta::cursor_link::cursor_stream {
namespace {

using runtime_engine::pointer_cell::micros_since;

serial_diag::CursorCensusCounters& census() { return serial_diag::cursor_census(); }

void count(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) {
    counter.fetch_add(n, std::memory_order_relaxed);
}

const platform::MonotonicClock& clock_of(CursorLinkState& state) {
    return state.sample_slot() ? state.sample_slot()->clock() : platform::system_monotonic_clock();
}

std::uint64_t micros_at(CursorLinkState& state, Instant at) {
    const auto origin = state.sample_slot() ? state.sample_slot()->origin()
                                            : runtime_engine::pointer_cell::process_clock_origin();
    return micros_since(origin, at);
}

// What a pass takes from the slot for sending.
struct Taken {
    Position position;
    std::uint64_t sample_us = 0;
    std::optional<Instant> pending_since;
};

Taken take_pending(CursorSampleSlot& slot) {
    auto fields = slot.lock();
    return Taken{{fields->reading.x, fields->reading.y},
                 fields->reading.updated_us,
                 std::exchange(fields->pending_since, std::nullopt)};
}

// A send that did not leave puts its position back as pending, from when it was first pending.
void put_back(CursorSampleSlot& slot, std::optional<Instant> taken, Instant now) {
    const Instant since = taken.value_or(now);
    auto fields = slot.lock();
    fields->pending_since = fields->pending_since ? std::min(*fields->pending_since, since) : since;
}

// Ends the slot's claim of this generation: its event goes, and nothing stays pending for it.
void release_slot(CursorSampleSlot& slot, std::uint64_t generation) {
    auto fields = slot.lock();
    if (fields->wake && fields->generation == generation) {
        fields->wake.reset();
        fields->wake_state = Parked::woken;
        fields->pending_since.reset();
    }
}

bool running(CursorLinkState& state, std::uint64_t generation) {
    return state.stream_enabled.load() && state.stream_generation.load() == generation;
}

class StreamLoop {
public:
    StreamLoop(CursorLinkState& state, std::uint64_t generation, precise_wait::PreciseWaiter waiter)
        : state_(state),
          slot_(*state.sample_slot()),
          clock_(slot_.clock()),
          generation_(generation),
          waiter_(std::move(waiter)) {}

    void run() {
        const precise_wait::ScopedTimerLease period("app-cursor");
        (void)pacer_.take_snapshot(state_.cursor_target());
        if (show()) {
            while (running(state_, generation_) && pass()) {
            }
        }
        release_slot(slot_, generation_);
    }

private:
    bool show() {
        const Instant now = clock_.now();
        const Taken taken = take_pending(slot_);
        const SendResult result = send_sample(state_, true, generation_, SendKind::Show, taken.position.x,
                                              taken.position.y, taken.sample_us);
        return apply(result, now, taken);
    }

    bool apply(SendResult result, Instant now, const Taken& taken) {
        if (!pacer_.apply(result, now, taken.position)) {
            return false;
        }
        if (result == SendResult::NoRoute || result == SendResult::Failed) {
            put_back(slot_, taken.pending_since, now);
        }
        return true;
    }

    // One pass of the loop; false when the stream ends.
    bool pass() {
        if (pacer_.take_snapshot(state_.cursor_target()) && pacer_.has_route()) {
            // A new route gets the current position at once.
            const Instant now = clock_.now();
            auto fields = slot_.lock();
            if (!fields->pending_since) {
                fields->pending_since = now;
            }
        }
        const Instant now = clock_.now();
        std::optional<Instant> pending;
        {
            const auto fields = slot_.lock();
            pending = fields->pending_since;
        }
        const Decision decision = pacer_.decide(now, pending);
        if (decision.send) {
            return send(now, decision.paced);
        }
        return sleep(decision);
    }

    bool send(Instant now, bool paced) {
        const Taken taken = take_pending(slot_);
        const std::uint64_t now_us = micros_at(state_, now);
        bool going_on = true;
        if (pacer_.unchanged(taken.position)) {
            count(census().ticks);
            count(census().skipped_unchanged);
            pacer_.note_skip(now);
        } else {
            const SendResult result = send_sample(state_, true, generation_, SendKind::Sample, taken.position.x,
                                                  taken.position.y, taken.sample_us);
            going_on = apply(result, now, taken);
            if (taken.sample_us != 0) {
                serial_diag::record_value(now_us > taken.sample_us ? now_us - taken.sample_us : 0);
            }
        }
        if (pacer_.wait_target) {
            serial_diag::record_duration(std::max(now - *pacer_.wait_target, Instant::duration::zero()));
            pacer_.wait_target.reset();
        }
        record_cadence(now_us, paced, pacer_.paced_flag, pacer_.rate());
        pacer_.paced_flag = paced;
        return going_on;
    }

    bool sleep(const Decision& decision) {
        {
            auto fields = slot_.lock();
            if (!fields->wake || fields->generation != generation_) {
                return true;
            }
            if (decision.idle && fields->pending_since) {
                return true;
            }
            fields->wake_state = decision.idle ? Parked::waiting : Parked::idle;
        }
        pacer_.wait_target = decision.deadline;
        auto waited = waiter_.wait_until(decision.deadline);
        slot_.lock()->wake_state = Parked::woken;
        if (!waited) {
            VOKTA_LOG_ERROR(log_target, "app cursor stream wait failed: " + waited.error().text);
            return false;
        }
        return true;
    }

    CursorLinkState& state_;
    CursorSampleSlot& slot_;
    const platform::MonotonicClock& clock_;
    const std::uint64_t generation_;
    precise_wait::PreciseWaiter waiter_;
    StreamPacer pacer_;
};

}  // namespace

CursorPacket build_packet(std::uint8_t flags, std::uint16_t seq, std::uint16_t x, std::uint16_t y) {
    return CursorPacket{kPacketVersion,
                        flags,
                        static_cast<std::uint8_t>(seq & 0xFFU),
                        static_cast<std::uint8_t>(seq >> 8U),
                        static_cast<std::uint8_t>(x & 0xFFU),
                        static_cast<std::uint8_t>(x >> 8U),
                        static_cast<std::uint8_t>(y & 0xFFU),
                        static_cast<std::uint8_t>(y >> 8U)};
}

void publish_position(double x_percent, double y_percent) {
    runtime_engine::pointer_cell::publish_pointer(x_percent, y_percent);
}

std::uint64_t now_us(CursorLinkState& state) { return micros_at(state, clock_of(state).now()); }

bool send_on_route(const MessageOrigin& route, const CursorPacket& packet, bool supersedable, std::uint64_t time_us) {
    if (const auto* bridge = std::get_if<BridgeOrigin>(&route)) {
        if (!bridge->sender) {
            count(census().skipped_absent);
            return false;
        }
        return bridge->sender->submit_cursor(packet, supersedable ? 1 : 0, time_us).has_value();
    }
    const auto& lan = std::get<LanOrigin>(route);
    if (!lan.socket || !lan.socket->send_to(lan.address, packet)) {
        return false;
    }
    const std::uint64_t now = micros_since(runtime_engine::pointer_cell::process_clock_origin(),
                                           platform::system_monotonic_clock().now());
    serial_diag::record_outbox_value(now > time_us ? now - time_us : 0);
    return true;
}

SendResult send_packet(CursorLinkState& state, std::uint16_t x, std::uint16_t y, bool tap, bool supersedable,
                       std::uint64_t time_us) {
    count(census().generated);
    std::optional<MessageOrigin> target;
    std::uint16_t seq = 0;
    {
        auto fields = state.lock();
        fields->last_cursor_x = x;
        fields->last_cursor_y = y;
        seq = take_cursor_seq(*fields);
        target = live_target(*fields);
    }
    if (!target) {
        count(census().skipped_no_route);
        return SendResult::NoRoute;
    }
    const CursorPacket packet = build_packet(tap ? kFlagsTapFlash : kFlagsVisible, seq, x, y);
    return send_on_route(*target, packet, supersedable, time_us) ? SendResult::Sent : SendResult::Failed;
}

SendResult send_sample(CursorLinkState& state, bool check_generation, std::uint64_t generation, SendKind kind,
                       std::uint16_t x, std::uint16_t y, std::uint64_t sample_us) {
    const std::scoped_lock send(state.send_lock);
    if (!state.stream_enabled.load() || (check_generation && state.stream_generation.load() != generation)) {
        return SendResult::Stale;
    }
    switch (kind) {
        case SendKind::Show: count(census().edge_show); return send_packet(state, x, y, false, false, now_us(state));
        case SendKind::Sample:
            count(census().ticks);
            count(census().generated_by_tick);
            return send_packet(state, x, y, false, true, sample_us);
        case SendKind::TapFlash:
            count(census().edge_flash);
            return send_packet(state, x, y, true, false, now_us(state));
    }
    return SendResult::Stale;
}

void start(CursorLinkState& state) {
    const std::uint64_t generation = state.stream_generation.fetch_add(1) + 1;
    state.stream_enabled.store(true);
    const std::shared_ptr<CursorSampleSlot>& slot = state.sample_slot();
    if (!slot) {
        return;
    }
    auto waiter = precise_wait::PreciseWaiter::create(slot->clock());
    if (!waiter) {
        VOKTA_LOG_ERROR(log_target, "app cursor stream has no wait event: " + waiter.error().text);
        return;
    }
    std::shared_ptr<platform::WakeEvent> previous;
    {
        auto fields = slot->lock();
        fields->wake_state = Parked::woken;
        fields->generation = generation;
        previous = std::exchange(fields->wake, waiter->waker().event());
    }
    if (previous) {
        (void)previous->signal();
    }
    auto lease = std::make_shared<precise_wait::PreciseWaiter>(std::move(*waiter));
    auto spawned = state.threads.spawn("vokta-cursor-stream", [&state, generation, lease] {
        StreamLoop(state, generation, std::move(*lease)).run();
    });
    if (!spawned) {
        VOKTA_LOG_ERROR(log_target, "spawn app cursor stream failed: " + spawned.error().text);
        release_slot(*slot, generation);
    }
}

void stop_and_hide(CursorLinkState& state) {
    state.stream_enabled.store(false);
    const std::uint64_t hiding = state.stream_generation.fetch_add(1) + 1;
    state.wake_stream();
    std::optional<MessageOrigin> target;
    Position last;
    {
        const auto fields = state.lock();
        target = live_target(*fields);
        last = {fields->last_cursor_x, fields->last_cursor_y};
    }
    if (!target) {
        return;
    }
    const std::size_t packets = is_bridge(*target) ? kBridgeHidePackets : kLanHidePackets;
    for (std::size_t i = 0; i < packets; ++i) {
        const std::scoped_lock send(state.send_lock);
        if (state.stream_enabled.load() || state.stream_generation.load() != hiding) {
            return;
        }
        std::uint16_t seq = 0;
        {
            auto fields = state.lock();
            seq = take_cursor_seq(*fields);
        }
        count(census().generated);
        count(census().edge_hide);
        (void)send_on_route(*target, build_packet(kFlagsHidden, seq, last.x, last.y), false, now_us(state));
    }
}

SendResult tap_flash(CursorLinkState& state) {
    Position at;
    if (const auto& slot = state.sample_slot()) {
        const auto fields = slot->lock();
        at = {fields->reading.x, fields->reading.y};
    }
    return send_sample(state, false, 0, SendKind::TapFlash, at.x, at.y, 0);
}

StreamMark stream_mark(const CursorLinkState& state) {
    return StreamMark{state.stream_enabled.load(), state.stream_generation.load()};
}

void hide_burst(CursorLinkState& state, const MessageOrigin& route, const std::vector<CursorPacket>& packets,
                std::chrono::nanoseconds spacing, StreamMark launched) {
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(spacing);
        }
        const StreamMark now = stream_mark(state);
        if (now.enabled != launched.enabled || now.generation != launched.generation) {
            return;
        }
        (void)send_on_route(route, packets[i], false, now_us(state));
    }
}

void shut_down(CursorLinkState& state) {
    stop_and_hide(state);
    state.threads.join_all();
}

void app_cursor_start(CursorLinkState& state) { start(state); }

void app_cursor_stop(CursorLinkState& state) {
    if (state.stream_enabled.exchange(false)) {
        stop_and_hide(state);
    }
}

void app_cursor_tap_flash(CursorLinkState& state) { (void)tap_flash(state); }

}  // namespace vokta::cursor_link::cursor_stream
