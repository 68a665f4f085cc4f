#include "desktop/usb/hid_stream/stream_frame.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta::hid_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame(std::uint8_t kind, std::uint8_t length, std::size_t payload, std::uint8_t magic = frame_magic,
            std::uint8_t version = frame_version) {
    Bytes out{magic, version, kind, length};
    for (std::size_t i = 0; i < payload; ++i) out.push_back(static_cast<std::uint8_t>(i + 1));
    return out;
}

TEST(StreamFrameTest, AcceptsEachKindAtItsLengthsOnly) {
    struct Case {
        const char* name;
        Bytes message;
        std::optional<std::uint16_t> report_kind;  // none: refused
    };
    const Case cases[] = {
        {"keyboard", frame(1, 8, 8), 1},
        {"relative mouse", frame(2, 5, 5), 2},
        {"absolute pointer", frame(2, 6, 6), 2},
        {"single contact", frame(3, 11, 11), 3},
        {"ten contacts", frame(3, 50, 50), 3},
        {"five-byte kind 4 becomes 5", frame(4, 5, 5), 5},
        {"mouse of 7", frame(2, 7, 7), std::nullopt},
        {"keyboard with 11 bytes behind a length of 8", frame(1, 8, 11), std::nullopt},
        {"length longer than the message", frame(3, 11, 10), std::nullopt},
        {"magic 0x4C", frame(1, 8, 8, 0x4C), std::nullopt},
        {"version 2", frame(1, 8, 8, frame_magic, 2), std::nullopt},
        {"kind 0", frame(0, 8, 8), std::nullopt},
        {"kind 5", frame(5, 5, 5), std::nullopt},
        {"touch of 12", frame(3, 12, 12), std::nullopt},
        {"kind 4 of 6", frame(4, 6, 6), std::nullopt},
        {"empty report", frame(1, 0, 0), std::nullopt},
        {"three bytes", Bytes{frame_magic, frame_version, 1}, std::nullopt},
        {"nothing", Bytes{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_frame(c.message);
        ASSERT_EQ(read.has_value(), c.report_kind.has_value());
        if (!read) continue;
        EXPECT_EQ(read->report_kind, *c.report_kind);
        EXPECT_EQ(Bytes(read->bytes.begin(), read->bytes.end()), Bytes(c.message.begin() + 4, c.message.end()));
    }
}

}  // namespace
}  // namespace vokta::hid_stream
