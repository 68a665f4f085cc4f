#pragma once
// The messages app-link frames carry: text (chunked), the cursor packet, and the records of a
// blob transfer from the phone ("esp32-blob-v1"). Every integer is unsigned little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"
#include "desktop/bridge/app_link/text_chunks.hpp"

namespace vokta::app_link {

using CursorPacket = std::array<std::uint8_t, 8>;
using BlobDigest = std::array<std::uint8_t, 32>;  // SHA-256

inline constexpr std::size_t blob_begin_fixed = 41;  // id, size, digest, name length
inline constexpr std::size_t max_blob_name = 255;

namespace message {
struct Text {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Cursor {
    CursorPacket packet{};
    friend bool operator==(const Cursor&, const Cursor&) = default;
};
struct BlobBegin {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    BlobDigest digest{};
    std::string name;
    friend bool operator==(const BlobBegin&, const BlobBegin&) = default;
};
struct BlobChunk {
    std::uint32_t id = 0;
    std::uint32_t index = 0;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const BlobChunk&, const BlobChunk&) = default;
};
struct BlobEnd {
    std::uint32_t id = 0;
    friend bool operator==(const BlobEnd&, const BlobEnd&) = default;
};
struct BlobAck {
    std::uint32_t id = 0;
    std::uint32_t chunks = 0;  // received so far
    friend bool operator==(const BlobAck&, const BlobAck&) = default;
};
}  // namespace message

using AppLinkMessage = std::variant<message::Text, message::Cursor, message::BlobBegin, message::BlobChunk,
                                    message::BlobEnd, message::BlobAck>;

// The frames of one message. A text takes the next id from `text_ids` and is cut for
// `frame_limit`; every other message is one frame (a blob name cut to its first 255 bytes). A
// message that does not fit refuses with message_too_long.
std::expected<std::vector<AppLinkFrame>, std::string_view> message_frames(const AppLinkMessage& message,
                                                                          std::uint16_t& text_ids,
                                                                          std::size_t frame_limit);

AppLinkFrame cursor_frame(const CursorPacket& packet);
// The liveness probe; it never decodes into a message.
AppLinkFrame probe_frame();

// At most one message from a valid frame, in arrival order; text chunks go through the
// direction's reassembler at `now`. Payloads too short for their type and unknown types give
// nothing.
std::optional<AppLinkMessage> decode_message(const AppLinkFrame& frame, TextReassembler& text, SteadyTime now);

}  // namespace vokta::app_link
