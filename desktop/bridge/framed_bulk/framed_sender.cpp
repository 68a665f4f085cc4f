#include "desktop/bridge/framed_bulk/framed_sender.hpp"

#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/log/log.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "platform/atomic_wait.hpp"
#include "platform/thread_name.hpp"

namespace vokta::framed_bulk {

namespace {

constexpr std::string_view kLogTarget = "vokta_lib::app_link::framed_bulk";

std::atomic<std::uint64_t>& stalled_drop_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

// A stalled sender refuses the packet: the census counts it with the packets the route refused.
void count_stalled_drop() {
    stalled_drop_counter().fetch_add(1, std::memory_order_relaxed);
    serial_diag::cursor_census().skipped_absent.fetch_add(1, std::memory_order_relaxed);
}

// Serves the outbox: sends the pending packet, or sleeps until one is offered or the sender goes.
void run_outbox(const std::shared_ptr<SenderShared>& shared, const std::shared_ptr<AppLinkTransport>& transport,
                app_link::DataRoute kind, const platform::MonotonicClock& clock) {
    (void)platform::set_current_thread_name("vokta-bulk-cursor");
    std::unique_lock lock(shared->outbox_mutex);
    for (;;) {
        // The wake word is read before the flag: a shutdown after this read moves the word on, so
        // the wait below ends at once; one before it shows in the flag.
        const auto seen = shared->wake.load(std::memory_order_acquire);
        if (shared->pending) {
            const app_link::CursorPacket packet = shared->packet;
            shared->pending = false;
            lock.unlock();
            if (shared->stalled.load(std::memory_order_acquire)) {
                count_stalled_drop();
            } else {
                const auto frame = app_link::cursor_frame(packet).encode();
                const auto started = clock.now();
                const auto outcome = transport->write(frame);
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
                if (took >= slow_submit_time) {
                    const auto slow = shared->slow_submits.fetch_add(1, std::memory_order_relaxed) + 1;
                    VOKTA_LOG_WARN(kLogTarget, "bulk cursor submit slow", {"kind", app_link::route_log_name(kind)},
                                   {"ms", static_cast<std::uint64_t>(took.count())}, {"slow_submit", slow});
                }
                shared->note_write(outcome);
                // The serial writer counts what it writes for a bridge sender itself.
                if (outcome && kind == app_link::DataRoute::Lan) {
                    serial_diag::cursor_census().completed_ok.fetch_add(1, std::memory_order_relaxed);
                }
            }
            lock.lock();
            continue;
        }
        if (shared->shutdown.load(std::memory_order_acquire)) return;
        lock.unlock();
        (void)platform::wait_on_word(shared->wake, seen);
        lock.lock();
    }
}

}  // namespace

std::uint64_t stalled_drops() { return stalled_drop_counter().load(std::memory_order_relaxed); }

void SenderShared::note_write(const SendResult& outcome) {
    if (outcome) {
        consecutive_timeouts.store(0, std::memory_order_release);
        return;
    }
    if (outcome.error().kind == AppLinkError::Kind::timed_out) {
        const auto before = consecutive_timeouts.fetch_add(1, std::memory_order_acq_rel);
        if (before + 1 >= stall_timeouts) stalled.store(true, std::memory_order_release);
    }
}

void SenderShared::note_received() {
    consecutive_timeouts.store(0, std::memory_order_release);
    stalled.store(false, std::memory_order_release);
}

FramedSender::FramedSender(std::shared_ptr<AppLinkTransport> transport, app_link::DataRoute kind,
                           std::size_t frame_limit, const platform::MonotonicClock& clock)
    : transport_(std::move(transport)),
      kind_(kind),
      frame_limit_(std::min(frame_limit, max_frame_limit)),
      shared_(std::make_shared<SenderShared>()) {
    try {
        outbox_thread_.emplace(
            [shared = shared_, transport = transport_, kind, &clock] { run_outbox(shared, transport, kind, clock); });
    } catch (const std::system_error&) {
        // Without its thread the sender still writes messages, probes and direct cursor packets.
    }
}

FramedSender::~FramedSender() {
    shared_->shutdown.store(true, std::memory_order_release);
    shared_->wake.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_all(shared_->wake);
    std::optional<std::thread> thread;
    {
        const std::scoped_lock lock(outbox_thread_mutex_);
        thread.swap(outbox_thread_);
    }
    if (thread && thread->joinable()) thread->join();
}

SendResult FramedSender::write_noted(std::span<const std::uint8_t> frame) {
    auto outcome = transport_->write(frame);
    shared_->note_write(outcome);
    return outcome;
}

SendResult FramedSender::send_message(const app_link::AppLinkMessage& message) {
    if (shared_->stalled.load(std::memory_order_acquire)) {
        if (std::holds_alternative<app_link::message::Cursor>(message)) count_stalled_drop();
        return std::unexpected(AppLinkError::timed_out());
    }
    if (const auto* cursor = std::get_if<app_link::message::Cursor>(&message)) {
        offer_cursor(cursor->packet);
        return {};
    }
    const std::scoped_lock lock(message_mutex_);
    auto frames = app_link::message_frames(message, message_ids_, frame_limit_);
    if (!frames) return std::unexpected(AppLinkError::io(std::string(frames.error())));
    for (const auto& frame : *frames) {
        if (auto written = write_noted(frame.encode()); !written) return written;
    }
    return {};
}

SendResult FramedSender::submit_cursor(const app_link::CursorPacket& packet, std::uint8_t latest_wins,
                                       std::uint64_t stamp_us) {
    if (shared_->stalled.load(std::memory_order_acquire)) {
        count_stalled_drop();
        return std::unexpected(AppLinkError::timed_out());
    }
    if (kind_ == app_link::DataRoute::Lan) {
        offer_cursor(packet);
        return {};
    }
    auto outcome = transport_->write_cursor(app_link::cursor_frame(packet).encode(), latest_wins, stamp_us);
    shared_->note_write(outcome);
    return outcome;
}

SendResult FramedSender::probe() { return write_noted(app_link::probe_frame().encode()); }

void FramedSender::offer_cursor(const app_link::CursorPacket& packet) {
    bool superseded = false;
    {
        const std::scoped_lock lock(shared_->outbox_mutex);
        superseded = shared_->pending;
        shared_->packet = packet;
        shared_->pending = true;
    }
    if (superseded) {
        serial_diag::cursor_census().folded_outbox.fetch_add(1, std::memory_order_relaxed);
        const auto n = shared_->coalesced.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == 1 || n % coalesced_log_every == 0) {
            VOKTA_LOG_WARN(kLogTarget, "bulk cursor outbox coalesced superseded packets",
                           {"kind", app_link::route_log_name(kind_)}, {"dropped", n},
                           {"slow_submit", shared_->slow_submits.load(std::memory_order_relaxed)});
        }
    }
    shared_->wake.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_one(shared_->wake);
}

std::shared_ptr<FramedSender> new_sender(std::shared_ptr<AppLinkTransport> transport, app_link::DataRoute kind,
                                         std::size_t frame_limit, const platform::MonotonicClock& clock) {
    return std::make_shared<FramedSender>(std::move(transport), kind, frame_limit, clock);
}

}  // namespace vokta::framed_bulk
