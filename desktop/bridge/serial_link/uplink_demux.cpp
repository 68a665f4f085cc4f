#include "desktop/bridge/serial_link/uplink_demux.hpp"

#include <utility>

#include "desktop/bridge/app_link/app_link_frame.hpp"

namespace vokta::serial_link {

namespace frame_class = app_link::frame_class;

void UplinkDemux::push(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point now) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // Consumed bytes are counted and erased once at the end, not one at a time.
    std::size_t taken = 0;
    while (taken < buffer_.size()) {
        const auto rest = std::span<const std::uint8_t>(buffer_).subspan(taken);
        const app_link::FrameClass start = app_link::AppLinkFrame::classify(rest);
        if (const auto* complete = std::get_if<frame_class::Complete>(&start)) {
            partial_since_.reset();
            const auto frame = rest.first(complete->total_length);
            ready_.emplace_back(std::vector<std::uint8_t>(frame.begin(), frame.end()));
            taken += complete->total_length;
        } else if (const auto* corrupt = std::get_if<frame_class::Corrupt>(&start)) {
            partial_since_.reset();
            line_.clear();
            taken += corrupt->total_length;
        } else if (std::holds_alternative<frame_class::NeedMore>(start)) {
            if (!partial_since_) {
                partial_since_ = now;
            }
            const bool waited_out = now - *partial_since_ >= partial_frame_patience;
            if (!waited_out && rest.size() <= max_uplink_held) {
                break;
            }
            // A false header: skip its first byte, the scan goes on at the next one.
            partial_since_.reset();
            ++taken;
        } else {
            partial_since_.reset();
            take_text_byte(rest.front());
            ++taken;
        }
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken));
}

void UplinkDemux::take_text_byte(std::uint8_t byte) {
    if (byte == '\n') {
        if (!line_.empty()) {
            ready_.emplace_back(std::exchange(line_, std::string()));
        }
    } else if (byte == '\r') {
        return;
    } else if (byte >= 0x20 && byte <= 0x7E) {
        if (line_.size() < max_uplink_line) {
            line_.push_back(static_cast<char>(byte));
        } else {
            line_.clear();
        }
    } else {
        line_.clear();
    }
}

std::optional<UplinkItem> UplinkDemux::pop() {
    if (ready_.empty()) {
        return std::nullopt;
    }
    auto item = std::move(ready_.front());
    ready_.pop_front();
    return item;
}

}  // namespace vokta::serial_link
