#pragma once
// The app-link frame: the byte unit the desktop and the phone app exchange through the bridge.
// A5 5A, type, flags, payload length (16-bit LE), payload, CRC-16/CCITT-FALSE (LE) over type to
// the payload's end. The receiving side cuts frames out of a byte stream that may hold noise.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vokta::app_link {

inline constexpr std::uint8_t frame_magic_0 = 0xA5;
inline constexpr std::uint8_t frame_magic_1 = 0x5A;
inline constexpr std::size_t frame_header_size = 6;   // magic, type, flags, length
inline constexpr std::size_t frame_overhead = 8;      // header and CRC
inline constexpr std::size_t max_frame_payload = 1024;
inline constexpr std::size_t max_frame_size = max_frame_payload + frame_overhead;

namespace frame_type {
inline constexpr std::uint8_t text = 1;
inline constexpr std::uint8_t cursor = 2;
inline constexpr std::uint8_t blob_begin = 16;
inline constexpr std::uint8_t blob_chunk = 17;
inline constexpr std::uint8_t blob_end = 18;
inline constexpr std::uint8_t blob_ack = 19;
inline constexpr std::uint8_t probe = 0x7F;
}  // namespace frame_type

// Flag bits of a text chunk; every other type carries flags 0.
inline constexpr std::uint8_t text_first_chunk = 0x01;
inline constexpr std::uint8_t text_last_chunk = 0x02;

// CRC-16/CCITT-FALSE of the bytes.
std::uint16_t frame_crc(std::span<const std::uint8_t> bytes);

bool frame_flags_valid(std::uint8_t type, std::uint8_t flags);

namespace frame_class {
struct NotFrame {
    friend bool operator==(const NotFrame&, const NotFrame&) = default;
};
struct NeedMore {
    std::optional<std::size_t> total_length;  // known once the header is in
    friend bool operator==(const NeedMore&, const NeedMore&) = default;
};
struct Complete {
    std::size_t total_length = 0;
    friend bool operator==(const Complete&, const Complete&) = default;
};
struct Corrupt {
    std::size_t total_length = 0;
    friend bool operator==(const Corrupt&, const Corrupt&) = default;
};
}  // namespace frame_class

// What the start of a stream buffer is, for a demultiplexer that mixes frames with text lines.
using FrameClass =
    std::variant<frame_class::NotFrame, frame_class::NeedMore, frame_class::Complete, frame_class::Corrupt>;

// Where take_next would find the next valid frame in a buffer: the bytes in front of it that are
// garbage, and its length (0 when the buffer holds no complete valid frame; then `drop` is what
// can go without losing the start of a frame still arriving).
struct FrameSearch {
    std::size_t drop = 0;
    std::size_t frame_length = 0;
    friend bool operator==(const FrameSearch&, const FrameSearch&) = default;
};

struct AppLinkFrame {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::vector<std::uint8_t> payload;

    // The wire bytes. A payload over max_frame_payload is a caller's fault (every producer keeps
    // to its frame limit) and throws std::length_error: its length field could not tell a
    // receiver where the frame ends.
    std::vector<std::uint8_t> encode() const;

    // Removes garbage and the next valid frame from the front of the buffer and returns that
    // frame; none when no complete valid frame is in it yet (what may still become one stays).
    static std::optional<AppLinkFrame> take_next(std::vector<std::uint8_t>& buffer);
    static FrameSearch find_next(std::span<const std::uint8_t> buffer);

    // Classifies the start of the buffer without consuming anything.
    static FrameClass classify(std::span<const std::uint8_t> buffer);

    friend bool operator==(const AppLinkFrame&, const AppLinkFrame&) = default;
};

}  // namespace vokta::app_link
