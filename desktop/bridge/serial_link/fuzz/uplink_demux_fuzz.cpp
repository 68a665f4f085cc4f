// Feeds arbitrary bytes to the uplink demultiplexer, whole and cut into up to four reads with the
// clock moved between them, and checks what the reader relies on: lines are printable, never
// empty and at most 4096 characters, every frame handed on is one complete valid frame, only the
// start of a frame still arriving is held (so never more than a frame's worth), and read
// boundaries change nothing while less than 2 s pass.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/app_link_frame.hpp"
#include "desktop/bridge/serial_link/uplink_demux.hpp"

namespace {

using vokta::serial_link::UplinkDemux;
using vokta::serial_link::UplinkItem;
namespace app_link = vokta::app_link;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "uplink demux fuzz: %s\n", what);
        std::abort();
    }
}

void check_item(const UplinkItem& item) {
    if (const auto* line = std::get_if<std::string>(&item)) {
        require(!line->empty(), "an empty line");
        require(line->size() <= vokta::serial_link::max_uplink_line, "a line past 4096 characters");
        require(std::ranges::all_of(*line, [](char ch) { return ch >= 0x20 && ch <= 0x7E; }),
                "a line with a character that is not printable");
        return;
    }
    const auto& frame = std::get<std::vector<std::uint8_t>>(item);
    const app_link::FrameClass whole{app_link::frame_class::Complete{frame.size()}};
    require(app_link::AppLinkFrame::classify(frame) == whole, "a frame item that is not one complete valid frame");
}

// Pushes one read and takes what it readied, checking the demultiplexer's state after it.
void push(UplinkDemux& demux, std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point now,
          std::vector<UplinkItem>& items) {
    demux.push(bytes, now);
    while (auto item = demux.pop()) {
        check_item(*item);
        items.push_back(std::move(*item));
    }
    require(demux.pending_line_length() <= vokta::serial_link::max_uplink_line, "a pending line past 4096");
    const auto held = demux.held();
    require(held.size() <= vokta::serial_link::max_uplink_held, "more than the hold limit held");
    if (!held.empty()) {
        require(std::holds_alternative<app_link::frame_class::NeedMore>(app_link::AppLinkFrame::classify(held)),
                "held bytes that are not the start of a frame still arriving");
        require(held.size() < app_link::max_frame_size, "more than a frame's worth held");
    }
}

}  // namespace

// The input: one byte for the number of cuts, one per cut for where it falls, one per read for
// how far the clock moves before it (in 10 ms steps), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    if (input.empty()) {
        return 0;
    }
    const std::size_t cuts = input[0] % 4;
    input = input.subspan(1);
    const std::size_t control = std::min(input.size(), cuts + cuts + 1);
    const auto controls = input.first(control);
    const auto stream = input.subspan(control);
    const auto control_at = [&](std::size_t index) -> std::size_t {
        return index < controls.size() ? controls[index] : 0;
    };

    std::vector<std::size_t> bounds{0};
    for (std::size_t cut = 0; cut < cuts; ++cut) {
        bounds.push_back(control_at(cut) * stream.size() / 256);
    }
    bounds.push_back(stream.size());
    std::sort(bounds.begin(), bounds.end());

    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    UplinkDemux whole;
    std::vector<UplinkItem> whole_items;
    push(whole, stream, start, whole_items);

    UplinkDemux split;
    std::vector<UplinkItem> split_items;
    auto now = start;
    for (std::size_t read = 0; read + 1 < bounds.size(); ++read) {
        now += std::chrono::milliseconds(10 * control_at(cuts + read));
        push(split, stream.subspan(bounds[read], bounds[read + 1] - bounds[read]), now, split_items);
    }

    if (now - start < vokta::serial_link::partial_frame_patience) {
        require(split_items == whole_items, "read boundaries changed the items");
        require(std::ranges::equal(split.held(), whole.held()), "read boundaries changed what is held");
        require(split.pending_line_length() == whole.pending_line_length(), "read boundaries changed the pending line");
    }
    return 0;
}
