#pragma once
// Splits what the bridge sends up its serial line into text lines and app-link frames. Both share
// the line: frames are cut out where a valid one starts, the other bytes make up lines of
// printable characters. A false frame header holds the bytes behind it only until bytes arrive
// 2 s after it was first seen, and the line and the held bytes are bounded, so no stream of
// noise grows memory or stalls the lines for long.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vokta::serial_link {

inline constexpr std::size_t max_uplink_line = 4096;
// More than this buffered behind an incomplete frame and its first byte goes.
inline constexpr std::size_t max_uplink_held = 16384;
inline constexpr std::chrono::seconds partial_frame_patience{2};

// A text line (without its line end) or one whole frame, header and CRC included.
using UplinkItem = std::variant<std::string, std::vector<std::uint8_t>>;

class UplinkDemux {
public:
    // Takes the next bytes of the stream, received at `now`, and readies every line and frame
    // they complete. Only here is a held frame header found to have waited too long.
    void push(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point now);

    // The oldest ready item, in stream order.
    std::optional<UplinkItem> pop();

    // The bytes held back as the start of a frame still arriving.
    [[nodiscard]] std::span<const std::uint8_t> held() const { return buffer_; }
    // The characters of the line not yet ended.
    [[nodiscard]] std::size_t pending_line_length() const { return line_.size(); }

private:
    void take_text_byte(std::uint8_t byte);

    std::vector<std::uint8_t> buffer_;
    std::string line_;
    std::deque<UplinkItem> ready_;
    // When the buffer was first seen starting with an incomplete frame.
    std::optional<std::chrono::steady_clock::time_point> partial_since_;
};

}  // namespace vokta::serial_link
