// Feeds arbitrary messages to the report stream's frame reader and checks what a frame handed
// to the HID worker must be: its report inside the message, of the length the header states.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "desktop/usb/hid_stream/stream_frame.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "frame fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::hid_stream;
    const std::span<const std::uint8_t> message(data, size);
    const auto frame = read_frame(message);
    if (!frame) {
        return 0;
    }
    require(size >= frame_header_size, "a frame shorter than its header");
    require(message[0] == frame_magic && message[1] == frame_version, "a frame with a foreign header");
    require(frame->bytes.size() == message[3], "a report of another length than its header states");
    require(size == frame_header_size + frame->bytes.size(), "bytes after the report");
    require(frame->bytes.data() == data + frame_header_size, "a report outside the message");
    const auto kind = frame->report_kind;
    require(kind == 1 || kind == 2 || kind == 3 || kind == 5, "a report kind no device takes");
    return 0;
}
