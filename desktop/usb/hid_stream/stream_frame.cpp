#include "desktop/usb/hid_stream/stream_frame.hpp"

#include <algorithm>
#include <array>

namespace vokta::hid_stream {
namespace {

struct FrameKind {
    std::uint8_t frame_kind;
    std::uint16_t report_kind;
    std::array<std::uint8_t, 2> lengths;  // a second length of 0 means the kind has one form
};

constexpr std::array<FrameKind, 4> frame_kinds = {{
    {1, 1, {8, 0}},
    {2, 2, {5, 6}},
    {3, 3, {11, 50}},
    {4, 5, {5, 0}},
}};

}  // namespace

std::optional<StreamReport> read_frame(std::span<const std::uint8_t> message) {
    if (message.size() < frame_header_size) return std::nullopt;
    if (message[0] != frame_magic || message[1] != frame_version) return std::nullopt;
    const std::uint8_t length = message[3];
    if (message.size() != frame_header_size + length) return std::nullopt;
    const auto kind = std::ranges::find(frame_kinds, message[2], &FrameKind::frame_kind);
    if (kind == frame_kinds.end() || length == 0 || std::ranges::find(kind->lengths, length) == kind->lengths.end()) {
        return std::nullopt;
    }
    return StreamReport{kind->report_kind, message.subspan(frame_header_size)};
}

}  // namespace vokta::hid_stream
