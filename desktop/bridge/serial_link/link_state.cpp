#include "desktop/bridge/serial_link/link_state.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/atomic_wait.hpp"

namespace vokta::serial_link {

std::optional<std::string> LineReceiver::next(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(channel_->mutex);
    if (!channel_->arrived.wait_for(lock, timeout, [&] { return !channel_->lines.empty() || channel_->ended; }) ||
        channel_->lines.empty()) {
        return std::nullopt;
    }
    auto line = std::move(channel_->lines.front());
    channel_->lines.pop_front();
    return line;
}

bool LineReceiver::ended() const {
    const std::scoped_lock lock(channel_->mutex);
    return channel_->ended && channel_->lines.empty();
}

LineReceiver LineSubscribers::subscribe() {
    auto channel = std::make_shared<LineReceiver::Channel>();
    const std::scoped_lock lock(mutex_);
    channel->ended = ended_;
    channels_.push_back(channel);
    return LineReceiver(std::move(channel));
}

void LineSubscribers::end() {
    const std::scoped_lock lock(mutex_);
    ended_ = true;
    for (const auto& weak : channels_) {
        if (const auto channel = weak.lock()) {
            {
                const std::scoped_lock channel_lock(channel->mutex);
                channel->ended = true;
            }
            channel->arrived.notify_all();
        }
    }
}

void LineSubscribers::reopen() {
    const std::scoped_lock lock(mutex_);
    ended_ = false;
}

void LineSubscribers::publish(const std::string& line) {
    const std::scoped_lock lock(mutex_);
    std::erase_if(channels_, [&](const std::weak_ptr<LineReceiver::Channel>& weak) {
        const auto channel = weak.lock();
        if (!channel) {
            return true;
        }
        {
            const std::scoped_lock channel_lock(channel->mutex);
            channel->lines.push_back(line);
        }
        channel->arrived.notify_all();
        return false;
    });
}

std::size_t LineSubscribers::count() const {
    const std::scoped_lock lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count_if(channels_, [](const auto& weak) { return !weak.expired(); }));
}

void FrameQueue::push(std::vector<std::uint8_t> frame) {
    {
        const std::scoped_lock lock(mutex_);
        if (frames_.size() >= frame_queue_limit) {
            frames_.pop_front();
        }
        frames_.push_back(std::move(frame));
    }
    signal_.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_one(signal_);
}

std::optional<std::vector<std::uint8_t>> FrameQueue::receive(std::chrono::nanoseconds timeout) {
    const auto take = [this]() -> std::optional<std::vector<std::uint8_t>> {
        if (frames_.empty()) {
            return std::nullopt;
        }
        auto frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    };
    std::uint32_t seen = 0;
    {
        const std::scoped_lock lock(mutex_);
        if (auto frame = take()) {
            return frame;
        }
        seen = signal_.load(std::memory_order_acquire);
    }
    platform::wait_on_word(signal_, seen, timeout);
    const std::scoped_lock lock(mutex_);
    return take();
}

void FrameQueue::wake_all() {
    signal_.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_all(signal_);
}

std::size_t FrameQueue::size() const {
    const std::scoped_lock lock(mutex_);
    return frames_.size();
}

SerialLinkState::SerialLinkState(SteadyTime created_at) { peer.updated_at = created_at; }

BridgePeerStatus SerialLinkState::peer_status() const {
    const std::scoped_lock lock(peer_mutex);
    return peer;
}

void SerialLinkState::reset_for_new_port(SteadyTime now) {
    {
        const std::scoped_lock lock(peer_mutex);
        peer = BridgePeerStatus{};
        peer.updated_at = now;
    }
    {
        const std::scoped_lock lock(raw_capture_mutex);
        raw_capture.clear();
    }
    bytes_received.store(0, std::memory_order_relaxed);
    lines_received.store(0, std::memory_order_relaxed);
}

void SerialLinkState::reset_load_clamp() {
    touch_cadence_hz.store(default_touch_cadence_hz, std::memory_order_relaxed);
    const std::scoped_lock lock(clamp_mutex);
    clamp.have_previous = false;
    clamp.engaged = false;
    clamp.lossy_windows = 0;
    clamp.clean_windows = 0;
}

void SerialLinkState::capture_raw_bytes(std::span<const std::uint8_t> bytes) {
    bytes_received.fetch_add(bytes.size(), std::memory_order_relaxed);
    const std::scoped_lock lock(raw_capture_mutex);
    const auto room = raw_capture_limit - std::min(raw_capture_limit, raw_capture.size());
    const auto taken = std::min(room, bytes.size());
    raw_capture.insert(raw_capture.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    std::string hex;
    for (const auto byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += digits;
    }
    return hex;
}

std::string ascii_text(std::span<const std::uint8_t> bytes) {
    std::string ascii;
    for (const auto byte : bytes) {
        ascii += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    return ascii;
}

RawReceivePreview SerialLinkState::raw_receive_preview() const {
    RawReceivePreview preview;
    {
        const std::scoped_lock lock(raw_capture_mutex);
        preview.hex = hex_text(raw_capture);
        preview.ascii = ascii_text(raw_capture);
    }
    preview.bytes_received = bytes_received.load(std::memory_order_relaxed);
    preview.lines_received = lines_received.load(std::memory_order_relaxed);
    return preview;
}

}  // namespace vokta::serial_link
