#pragma once
// Takes app-link messages off a byte link: reads with a time-out, cuts frames out of what came
// in, puts text back together and keeps the decoded messages in arrival order. Every byte that
// comes in shows the link alive again for the sender tied to it. Lives on one reader thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/framed_bulk/framed_sender.hpp"
#include "platform/clock.hpp"

namespace vokta::framed_bulk {

class FramedReceiver {
public:
    // `sender` may be null: then nothing is told of received bytes.
    FramedReceiver(std::shared_ptr<AppLinkTransport> transport, std::shared_ptr<SenderShared> sender,
                   const platform::MonotonicClock& clock = platform::system_monotonic_clock());

    // The oldest decoded message; reads the link only when none is waiting. None when nothing
    // (or nothing whole) came within the time-out; the link's error as it is.
    std::expected<std::optional<app_link::AppLinkMessage>, AppLinkError> next_message(std::chrono::nanoseconds timeout);

    // Cuts what `bytes` completes into messages, after what came before.
    void take_bytes(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::size_t queued() const { return messages_.size(); }

private:
    std::shared_ptr<AppLinkTransport> transport_;
    std::shared_ptr<SenderShared> sender_;
    const platform::MonotonicClock& clock_;
    std::vector<std::uint8_t> buffer_;
    std::deque<app_link::AppLinkMessage> messages_;
    app_link::TextReassembler text_;
};

}  // namespace vokta::framed_bulk
