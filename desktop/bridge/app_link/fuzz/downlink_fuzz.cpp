// Reads arbitrary bytes as the bridge's side of the downlink, whole and in reads of varying size,
// and checks what a stand-in for the firmware relies on: read boundaries change nothing, no
// command holds a line feed or an envelope's magic, no item is larger than its limit, and no
// more than one envelope or line is ever held back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/downlink_envelope.hpp"

namespace {

using namespace vokta::app_link;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "downlink fuzz: %s\n", what);
        std::abort();
    }
}

void drain(DownlinkReader& reader, std::vector<DownlinkItem>& items) {
    while (auto item = reader.next()) {
        if (const auto* command = std::get_if<downlink_item::Command>(&*item)) {
            require(!command->text.empty() && command->text.size() <= max_downlink_line, "a command out of bounds");
            require(command->text.find('\n') == std::string::npos, "a command holding a line feed");
            require(command->text.find(static_cast<char>(downlink_magic)) == std::string::npos,
                    "a command holding an envelope's magic");
        } else if (const auto* envelope = std::get_if<downlink_item::Envelope>(&*item)) {
            require(envelope->payload.size() <= max_downlink_payload, "an envelope over its limit");
        }
        items.push_back(std::move(*item));
    }
    require(reader.buffered() < max_downlink_size, "more than one envelope or line held back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    DownlinkReader whole_reader;
    std::vector<DownlinkItem> whole;
    whole_reader.push(input);
    drain(whole_reader, whole);

    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
    DownlinkReader split_reader;
    std::vector<DownlinkItem> split;
    for (std::size_t at = 0; at < size; at += piece) {
        split_reader.push(input.subspan(at, std::min(piece, size - at)));
        drain(split_reader, split);
    }
    require(split == whole, "read boundaries changed the items");
    require(split_reader.buffered() == whole_reader.buffered(), "read boundaries changed what is held back");
    return 0;
}
