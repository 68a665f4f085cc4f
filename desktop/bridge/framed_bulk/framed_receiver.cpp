#include "desktop/bridge/framed_bulk/framed_receiver.hpp"

#include <utility>

namespace vokta::framed_bulk {

FramedReceiver::FramedReceiver(std::shared_ptr<AppLinkTransport> transport, std::shared_ptr<SenderShared> sender,
                               const platform::MonotonicClock& clock)
    : transport_(std::move(transport)), sender_(std::move(sender)), clock_(clock) {}

void FramedReceiver::take_bytes(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    const auto now = clock_.now();
    while (auto frame = app_link::AppLinkFrame::take_next(buffer_)) {
        if (auto message = app_link::decode_message(*frame, text_, now)) messages_.push_back(std::move(*message));
    }
}

std::expected<std::optional<app_link::AppLinkMessage>, AppLinkError> FramedReceiver::next_message(
    std::chrono::nanoseconds timeout) {
    if (messages_.empty()) {
        auto received = transport_->recv(timeout);
        if (!received) return std::unexpected(std::move(received.error()));
        if (received->empty()) return std::optional<app_link::AppLinkMessage>{};
        if (sender_) sender_->note_received();
        take_bytes(*received);
    }
    if (messages_.empty()) return std::optional<app_link::AppLinkMessage>{};
    auto oldest = std::move(messages_.front());
    messages_.pop_front();
    return std::optional<app_link::AppLinkMessage>(std::move(oldest));
}

}  // namespace vokta::framed_bulk
