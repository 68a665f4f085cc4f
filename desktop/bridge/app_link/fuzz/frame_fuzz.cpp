// Feeds arbitrary bytes to the app-link frame decoder as one buffer and in reads of varying size,
// and checks what the receiving side relies on: a frame found lies inside the input and
// re-encodes to exactly the bytes it came from, the classifier agrees with it, every call
// either yields a frame or settles, no more than one frame's worth of bytes is ever held back,
// and read boundaries change nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"

namespace {

using vokta::app_link::AppLinkFrame;
using vokta::app_link::FrameClass;
using vokta::app_link::FrameSearch;
namespace frame_class = vokta::app_link::frame_class;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "app-link frame fuzz: %s\n", what);
        std::abort();
    }
}

struct Decoded {
    std::vector<AppLinkFrame> frames;
    std::vector<std::uint8_t> left;
};

// Walks the input in place; libFuzzer hands over an allocation of exactly the input's size, so a
// read past it is caught by AddressSanitizer.
Decoded decode_whole(std::span<const std::uint8_t> input) {
    Decoded out;
    std::size_t at = 0;
    for (;;) {
        const auto rest = input.subspan(at);
        const FrameSearch found = AppLinkFrame::find_next(rest);
        require(found.drop + found.frame_length <= rest.size(), "a frame past the end of the input");
        if (found.frame_length == 0) {
            require(rest.size() - found.drop < vokta::app_link::max_frame_size, "more than a frame held back");
            out.left.assign(rest.begin() + static_cast<std::ptrdiff_t>(found.drop), rest.end());
            return out;
        }
        const auto bytes = rest.subspan(found.drop, found.frame_length);
        require(AppLinkFrame::classify(rest.subspan(found.drop)) == FrameClass{frame_class::Complete{bytes.size()}},
                "the classifier disagrees with the decoder");
        std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
        auto frame = AppLinkFrame::take_next(buffer);
        require(frame.has_value() && buffer.empty(), "a found frame that does not decode alone");
        const auto wire = frame->encode();
        require(std::equal(wire.begin(), wire.end(), bytes.begin(), bytes.end()),
                "a frame that re-encodes to other bytes");
        out.frames.push_back(std::move(*frame));
        at += found.drop + found.frame_length;
    }
}

// Drains the buffer after one read; every call either takes a frame or settles.
void drain(std::vector<std::uint8_t>& buffer, std::vector<AppLinkFrame>& frames) {
    for (;;) {
        const std::size_t before = buffer.size();
        auto frame = AppLinkFrame::take_next(buffer);
        if (!frame) {
            const std::vector<std::uint8_t> settled = buffer;
            require(!AppLinkFrame::take_next(buffer).has_value() && buffer == settled,
                    "a decoder that changes a settled buffer");
            require(buffer.size() < vokta::app_link::max_frame_size, "more than a frame held back");
            return;
        }
        require(before >= buffer.size() + frame->payload.size() + vokta::app_link::frame_overhead,
                "a frame taken from fewer bytes than it has");
        frames.push_back(std::move(*frame));
    }
}

void check_start(std::span<const std::uint8_t> input) {
    const FrameClass start = AppLinkFrame::classify(input);
    if (const auto* more = std::get_if<frame_class::NeedMore>(&start)) {
        require(!more->total_length || *more->total_length > input.size(), "more asked for than is missing");
    } else if (const auto* complete = std::get_if<frame_class::Complete>(&start)) {
        require(AppLinkFrame::find_next(input) == FrameSearch{0, complete->total_length},
                "a complete frame at the start that the decoder skips");
    } else if (const auto* corrupt = std::get_if<frame_class::Corrupt>(&start)) {
        require(corrupt->total_length <= input.size(), "a corrupt frame past the end of the input");
        require(AppLinkFrame::find_next(input).drop > 0, "a corrupt frame that the decoder takes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check_start(input);
    const Decoded whole = decode_whole(input);

    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    Decoded split;
    std::vector<std::uint8_t> buffer;
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t end = std::min(size, at + piece);
        buffer.insert(buffer.end(), data + at, data + end);
        drain(buffer, split.frames);
    }
    require(split.frames == whole.frames, "read boundaries changed the frames");
    require(buffer == whole.left, "read boundaries changed what is held back");
    return 0;
}
