#include "desktop/bridge/app_link/app_link_frame.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "desktop/bridge/app_link/app_link_message.hpp"
#include "desktop/bridge/app_link/app_link_test_support.hpp"

namespace vokta::app_link {
namespace {

using test_support::Bytes;
using test_support::concat;
using test_support::hex;

std::vector<AppLinkFrame> take_all(Bytes& buffer) {
    std::vector<AppLinkFrame> frames;
    while (auto frame = AppLinkFrame::take_next(buffer)) frames.push_back(std::move(*frame));
    return frames;
}

Bytes with_last_byte_flipped(Bytes bytes) {
    bytes.back() ^= 0x01;
    return bytes;
}

const AppLinkFrame hello_text{frame_type::text, 3, hex("0100 0000 6869")};  // id 1, chunk 0, "hi"
const AppLinkFrame zero_cursor = cursor_frame(CursorPacket{});

TEST(AppLinkFrameTest, CrcIsCcittFalse) {
    struct Case {
        std::string input;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0x29B1},
        {"", 0xFFFF},
        {std::string("\x7f\0\0\0", 4), 0x125B},  // the probe frame's covered bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(frame_crc(common::byte_span(c.input)), c.crc);
    }
}

TEST(AppLinkFrameTest, EncodesTheKnownFrames) {
    struct Case {
        const char* name;
        AppLinkFrame frame;
        Bytes wire;
    };
    const Case cases[] = {
        {"probe", probe_frame(), hex("a5 5a 7f 00 0000 5b12")},
        {"cursor of zeros", zero_cursor, hex("a5 5a 02 00 0800 0000000000000000 58c8")},
        {"text chunk", hello_text, hex("a5 5a 01 03 0600 0100 0000 6869 5f19")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& wire = c.wire;
        EXPECT_EQ(c.frame.encode(), wire);
        Bytes buffer = wire;
        EXPECT_EQ(AppLinkFrame::take_next(buffer), c.frame);
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(AppLinkFrameTest, PayloadsUpTo1024BytesEncode) {
    const AppLinkFrame largest{frame_type::blob_chunk, 0, Bytes(max_frame_payload, 0xA5)};
    const Bytes wire = largest.encode();
    ASSERT_EQ(wire.size(), max_frame_size);
    EXPECT_EQ(wire[4], 0x00);
    EXPECT_EQ(wire[5], 0x04);
    Bytes buffer = wire;
    EXPECT_EQ(AppLinkFrame::take_next(buffer), largest);

    const AppLinkFrame too_long{frame_type::blob_chunk, 0, Bytes(max_frame_payload + 1, 0)};
    EXPECT_THROW((void)too_long.encode(), std::length_error);
}

TEST(AppLinkFrameTest, ResynchronisesPastNoise) {
    const Bytes probe = probe_frame().encode();
    const Bytes text = hello_text.encode();
    const Bytes cursor = zero_cursor.encode();
    const AppLinkFrame carrier{frame_type::text, 3, concat({hex("0100 0000"), probe})};
    const AppLinkFrame unknown{0x33, 0, hex("0102")};
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<AppLinkFrame> frames;
        Bytes left;
    };
    const Case cases[] = {
        {"noise before a frame", concat({hex("00 11 a5 22 5a 5a"), probe}), {probe_frame()}, {}},
        {"noise between frames", concat({text, hex("ff a5 a5 00"), cursor}), {hello_text, zero_cursor}, {}},
        {"noise after the last frame", concat({probe, hex("01 02 03")}), {probe_frame()}, hex("03")},
        {"noise ending in the first magic byte", concat({probe, hex("01 a5")}), {probe_frame()}, hex("a5")},
        {"a byte changed inside a frame", concat({with_last_byte_flipped(text), probe}), {probe_frame()}, {}},
        {"a frame inside a corrupt frame's payload",
         with_last_byte_flipped(carrier.encode()),
         {probe_frame()},
         Bytes{with_last_byte_flipped(carrier.encode()).back()}},
        {"a length of 1025", concat({hex("a5 5a 01 03 0104 00"), probe}), {probe_frame()}, {}},
        {"text with flags 4",
         concat({AppLinkFrame{frame_type::text, 4, hex("0100 0000")}.encode(), probe}),
         {probe_frame()},
         {}},
        {"cursor with flags 1",
         concat({AppLinkFrame{frame_type::cursor, 1, Bytes(8, 0)}.encode(), probe}),
         {probe_frame()},
         {}},
        {"a type nobody knows is still a frame", unknown.encode(), {unknown}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.stream;
        EXPECT_EQ(take_all(buffer), c.frames);
        EXPECT_EQ(buffer, c.left);
    }
}

TEST(AppLinkFrameTest, GarbageShrinksToItsLastByteAndAKeptA5StartsTheNextFrame) {
    Bytes buffer = test_support::counting_bytes(100, 0x00);  // no A5 5A in 00..63
    EXPECT_EQ(AppLinkFrame::take_next(buffer), std::nullopt);
    EXPECT_EQ(buffer, hex("63"));

    buffer = concat({test_support::counting_bytes(40), hex("a5")});
    EXPECT_EQ(AppLinkFrame::take_next(buffer), std::nullopt);
    EXPECT_EQ(buffer, hex("a5"));
    const Bytes probe = probe_frame().encode();
    buffer.insert(buffer.end(), probe.begin() + 1, probe.end());
    EXPECT_EQ(AppLinkFrame::take_next(buffer), probe_frame());
    EXPECT_TRUE(buffer.empty());
}

TEST(AppLinkFrameTest, AnIncompleteFrameWaitsBehindDroppedNoise) {
    const Bytes text = hello_text.encode();
    Bytes buffer = concat({hex("01 02"), Bytes(text.begin(), text.end() - 1)});
    EXPECT_EQ(AppLinkFrame::take_next(buffer), std::nullopt);
    EXPECT_EQ(buffer, Bytes(text.begin(), text.end() - 1));
    buffer.push_back(text.back());
    EXPECT_EQ(AppLinkFrame::take_next(buffer), hello_text);
    EXPECT_TRUE(buffer.empty());
}

// A false header in the noise holds back the frames behind it until enough bytes are in to
// refute it.
TEST(AppLinkFrameTest, AFalseHeaderHoldsTheStreamUntilItsLengthIsIn) {
    const Bytes probe = probe_frame().encode();
    Bytes buffer = concat({hex("a5 5a 01 00 1000"), probe});  // announces 16 payload bytes
    EXPECT_EQ(AppLinkFrame::take_next(buffer), std::nullopt);
    EXPECT_EQ(buffer.size(), 6 + probe.size());
    buffer.insert(buffer.end(), 10, 0x00);  // now 24 bytes: the false frame's CRC fails
    EXPECT_EQ(AppLinkFrame::take_next(buffer), probe_frame());
    EXPECT_EQ(buffer, Bytes(10, 0x00));
}

// However the bytes are cut into reads, the same frames come out.
TEST(AppLinkFrameTest, ReadBoundariesDoNotChangeTheFrames) {
    const Bytes stream = concat({hex("5a a5 00"), hello_text.encode(), hex("a5 5a 01 03 ff ff"),
                                 with_last_byte_flipped(zero_cursor.encode()), zero_cursor.encode(), hex("a5"),
                                 probe_frame().encode(), hex("11 22")});
    Bytes whole = stream;
    const auto expected = take_all(whole);
    ASSERT_EQ(expected, (std::vector<AppLinkFrame>{hello_text, zero_cursor, probe_frame()}));
    for (std::size_t piece = 1; piece < stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        Bytes buffer;
        std::vector<AppLinkFrame> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const auto end = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece));
            buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(at), end);
            auto taken = take_all(buffer);
            frames.insert(frames.end(), taken.begin(), taken.end());
        }
        EXPECT_EQ(frames, expected);
    }
}

TEST(AppLinkFrameTest, ClassifiesTheStartOfAStream) {
    const Bytes probe = probe_frame().encode();
    const Bytes cursor = zero_cursor.encode();
    struct Case {
        const char* name;
        Bytes buffer;
        FrameClass expected;
    };
    const Case cases[] = {
        {"empty", {}, frame_class::NotFrame{}},
        {"a lone a5", hex("a5"), frame_class::NeedMore{}},
        {"a lone other byte", hex("5a"), frame_class::NotFrame{}},
        {"a5 then not 5a", hex("a5 00"), frame_class::NotFrame{}},
        {"text before a frame", concat({hex("41"), probe}), frame_class::NotFrame{}},
        {"magic without its length", hex("a5 5a 02 00 08"), frame_class::NeedMore{}},
        {"header of a cursor frame", hex("a5 5a 02 00 08 00"), frame_class::NeedMore{16}},
        {"cursor frame but its CRC", Bytes(cursor.begin(), cursor.end() - 2), frame_class::NeedMore{16}},
        {"a length of 1025", hex("a5 5a 01 03 0104"), frame_class::NotFrame{}},
        {"probe", probe, frame_class::Complete{8}},
        {"probe then more", concat({probe, hex("a5 5a")}), frame_class::Complete{8}},
        {"largest frame", AppLinkFrame{frame_type::blob_chunk, 0, Bytes(1024, 1)}.encode(),
         frame_class::Complete{1032}},
        {"bad CRC", with_last_byte_flipped(probe), frame_class::Corrupt{8}},
        {"cursor with flags 1", AppLinkFrame{frame_type::cursor, 1, Bytes(8, 0)}.encode(), frame_class::Corrupt{16}},
        {"text with flags 4", AppLinkFrame{frame_type::text, 4, hex("0100 0000")}.encode(), frame_class::Corrupt{12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppLinkFrame::classify(c.buffer), c.expected);
    }
}

}  // namespace
}  // namespace vokta::app_link
