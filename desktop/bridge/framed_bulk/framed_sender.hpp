#pragma once
// Puts app-link messages onto a byte link to the phone app. Cursor packets go straight to the
// link's latest-wins path (bridge) or through a one-packet outbox served by the thread
// "vokta-bulk-cursor" (LAN), so they never queue up behind each other. A link that keeps timing
// out stalls the sender: messages and cursor packets are refused at once until the peer's bytes
// show the link alive again; liveness probes still go out meanwhile.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/app_link/data_route.hpp"
#include "desktop/bridge/serial_link/app_link_transport.hpp"
#include "platform/clock.hpp"

namespace vokta::framed_bulk {

using serial_link::AppLinkError;
using serial_link::AppLinkTransport;
using SendResult = std::expected<void, AppLinkError>;

inline constexpr std::size_t max_frame_limit = app_link::max_frame_payload;
// The time-out in a row that stalls the sender.
inline constexpr std::uint32_t stall_timeouts = 4;
// An outbox write that takes this long is counted as slow.
inline constexpr std::chrono::milliseconds slow_submit_time{20};
// The first superseded outbox packet is logged, then every this many.
inline constexpr std::uint64_t coalesced_log_every = 125;

// Cursor packets the stalled senders of the process refused or dropped.
std::uint64_t stalled_drops();

// What a sender shares with its outbox thread and with the receiver tied to it.
struct SenderShared {
    std::atomic<std::uint64_t> coalesced{0};
    std::atomic<std::uint64_t> slow_submits{0};
    std::atomic<std::uint32_t> consecutive_timeouts{0};
    std::atomic<bool> stalled{false};

    std::mutex outbox_mutex;  // a leaf lock, held only to swap the packet
    bool pending = false;
    app_link::CursorPacket packet{};

    std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> shutdown{false};

    // The outcome of one write: time-outs in a row stall the sender, a success ends the row
    // (but never lifts a stall), a closed link or an I/O fault changes neither.
    void note_write(const SendResult& outcome);
    // Bytes came in from the peer: the link is alive.
    void note_received();
};

class FramedSender {
public:
    // The limit is capped at 1024 payload bytes. Starts the outbox thread; when it cannot be
    // started the sender goes on without it (outbox packets then wait for nobody). The clock
    // times outbox writes and must outlive the sender.
    FramedSender(std::shared_ptr<AppLinkTransport> transport, app_link::DataRoute kind, std::size_t frame_limit,
                 const platform::MonotonicClock& clock = platform::system_monotonic_clock());
    // Stops and joins the outbox thread.
    ~FramedSender();
    FramedSender(const FramedSender&) = delete;
    FramedSender& operator=(const FramedSender&) = delete;

    // A text goes out as its chunk frames, in order and not interleaved with another message of
    // this sender; the first failing frame ends it. A cursor message goes to the outbox.
    SendResult send_message(const app_link::AppLinkMessage& message);
    // One cursor packet: on the bridge written at once on the latest-wins path with its flag and
    // sample stamp, on the LAN handed to the outbox.
    SendResult submit_cursor(const app_link::CursorPacket& packet, std::uint8_t latest_wins, std::uint64_t stamp_us);
    // The liveness probe, written even while stalled.
    SendResult probe();

    [[nodiscard]] app_link::DataRoute kind() const { return kind_; }
    [[nodiscard]] std::size_t frame_limit() const { return frame_limit_; }
    [[nodiscard]] const std::shared_ptr<SenderShared>& shared() const { return shared_; }

private:
    void offer_cursor(const app_link::CursorPacket& packet);
    SendResult write_noted(std::span<const std::uint8_t> frame);

    const std::shared_ptr<AppLinkTransport> transport_;
    const app_link::DataRoute kind_;
    const std::size_t frame_limit_;
    const std::shared_ptr<SenderShared> shared_;
    // Held from taking a text's id to writing its last frame, so one message's frames stay
    // together on the link.
    std::mutex message_mutex_;
    std::uint16_t message_ids_ = 0;
    std::mutex outbox_thread_mutex_;
    std::optional<std::thread> outbox_thread_;
};

std::shared_ptr<FramedSender> new_sender(std::shared_ptr<AppLinkTransport> transport, app_link::DataRoute kind,
                                         std::size_t frame_limit,
                                         const platform::MonotonicClock& clock = platform::system_monotonic_clock());

}  // namespace vokta::framed_bulk
