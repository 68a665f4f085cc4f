#pragma once
// Text messages over app-link: one message is cut into type-1 chunk frames
// [message id, 2][chunk index, 2][bytes], and the receiver puts one message at a time back
// together, dropping it on any gap, interleaving or excess.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"

namespace vokta::app_link {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::size_t text_chunk_header = 4;
inline constexpr std::size_t max_text_message = 8192;
// A message's parts older than this when its next chunk arrives are given up.
inline constexpr std::chrono::seconds text_reassembly_window{2};
// The chunk index is 16 bits wide.
inline constexpr std::size_t max_text_chunks = 65536;

inline constexpr std::string_view message_too_long = "applink_message_too_long";

// Message bytes per chunk for a sender whose frames carry at most `frame_limit` payload bytes.
std::size_t text_chunk_capacity(std::size_t frame_limit);

// The chunk frames of one message, in order. Takes the counter's value as the message id and
// advances it (wrapping). A message that would need more chunks than an index can count is
// refused with message_too_long and takes no id.
std::expected<std::vector<AppLinkFrame>, std::string_view> chunk_text(std::span<const std::uint8_t> message,
                                                                      std::uint16_t& message_ids,
                                                                      std::size_t frame_limit);

namespace text_push {
struct Complete {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Complete&, const Complete&) = default;
};
struct Incomplete {
    friend bool operator==(const Incomplete&, const Incomplete&) = default;
};
struct Dropped {
    friend bool operator==(const Dropped&, const Dropped&) = default;
};
}  // namespace text_push

using TextPush = std::variant<text_push::Complete, text_push::Incomplete, text_push::Dropped>;

// One per receive direction. Staleness is judged only when a chunk arrives.
class TextReassembler {
public:
    TextPush push(std::uint8_t flags, std::span<const std::uint8_t> payload, SteadyTime now);

    bool idle() const { return !partial_.has_value(); }

private:
    struct Partial {
        std::uint16_t id = 0;
        std::uint16_t next_index = 0;
        std::vector<std::uint8_t> bytes;
        SteadyTime first_chunk_at;
    };
    std::optional<Partial> partial_;
};

}  // namespace vokta::app_link
