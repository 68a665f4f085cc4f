#include "desktop/bridge/app_link/app_link_message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/bridge/app_link/app_link_test_support.hpp"

namespace vokta::app_link {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::concat;
using test_support::hex;

const SteadyTime message_time = SteadyTime{} + 5s;

BlobDigest digest_of_counting() {
    BlobDigest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(0xD0 + i);
    return digest;
}

// Every message, sent as frames into one byte stream, comes out of that stream as it went in.
TEST(AppLinkMessageTest, EveryKindCrossesAStreamUnchanged) {
    const std::vector<AppLinkMessage> messages = {
        message::Text{Bytes(3000, 't')},
        message::Text{{}},
        message::Cursor{{1, 2, 3, 4, 5, 6, 7, 8}},
        message::BlobBegin{0x01020304, 2097152, digest_of_counting(), "shot \xC3\xA9.png"},
        message::BlobBegin{7, 1, {}, ""},
        message::BlobChunk{7, 0x0A0B0C0D, Bytes(1016, 0xAB)},
        message::BlobChunk{7, 1, {}},
        message::BlobEnd{0xFFFFFFFF},
        message::BlobAck{7, 16},
    };
    std::uint16_t ids = 0;
    Bytes stream;
    for (const auto& message : messages) {
        const auto frames = message_frames(message, ids, 247);
        ASSERT_TRUE(frames.has_value());
        for (const auto& frame : *frames) {
            const Bytes wire = frame.encode();
            stream.insert(stream.end(), wire.begin(), wire.end());
        }
    }
    TextReassembler text;
    std::vector<AppLinkMessage> received;
    while (auto frame = AppLinkFrame::take_next(stream)) {
        if (auto message = decode_message(*frame, text, message_time)) received.push_back(std::move(*message));
    }
    EXPECT_EQ(received, messages);
    EXPECT_EQ(ids, 2);  // one id for each text
}

TEST(AppLinkMessageTest, FramesCarryTheirTypesAndZeroFlags) {
    struct Case {
        const char* name;
        AppLinkMessage message;
        AppLinkFrame frame;
    };
    const Case cases[] = {
        {"cursor", message::Cursor{{1, 2, 3, 4, 5, 6, 7, 8}}, {frame_type::cursor, 0, hex("0102030405060708")}},
        {"blob begin",
         message::BlobBegin{1, 0x200, {}, "ab"},
         {frame_type::blob_begin, 0, concat({hex("01000000 00020000"), Bytes(32, 0), hex("02 6162")})}},
        {"blob chunk", message::BlobChunk{2, 3, hex("ff")}, {frame_type::blob_chunk, 0, hex("02000000 03000000 ff")}},
        {"blob end", message::BlobEnd{0x11223344}, {frame_type::blob_end, 0, hex("44332211")}},
        {"blob ack", message::BlobAck{2, 16}, {frame_type::blob_ack, 0, hex("02000000 10000000")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t ids = 40;
        const auto frames = message_frames(c.message, ids, 247);
        ASSERT_TRUE(frames.has_value());
        EXPECT_EQ(*frames, std::vector<AppLinkFrame>{c.frame});
        EXPECT_EQ(ids, 40);
    }
}

TEST(AppLinkMessageTest, ABlobNameIsCutToItsFirst255Bytes) {
    std::uint16_t ids = 0;
    const auto frames = message_frames(message::BlobBegin{1, 10, {}, std::string(300, 'n')}, ids, 1024);
    ASSERT_TRUE(frames.has_value());
    const auto& payload = frames->front().payload;
    ASSERT_EQ(payload.size(), blob_begin_fixed + 255);
    EXPECT_EQ(payload[40], 255);
    TextReassembler text;
    EXPECT_EQ(decode_message(frames->front(), text, message_time),
              (AppLinkMessage{message::BlobBegin{1, 10, {}, std::string(255, 'n')}}));
}

TEST(AppLinkMessageTest, AMessageThatFitsNoFrameIsRefused) {
    struct Case {
        const char* name;
        AppLinkMessage message;
        bool fits;
    };
    const Case cases[] = {
        {"blob chunk filling a frame", message::BlobChunk{1, 0, Bytes(1016, 0)}, true},
        {"blob chunk one byte over", message::BlobChunk{1, 0, Bytes(1017, 0)}, false},
        {"text of 65536 one-byte chunks", message::Text{Bytes(65536, 'x')}, true},
        {"text of 65537 one-byte chunks", message::Text{Bytes(65537, 'x')}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t ids = 0;
        const auto frames = message_frames(c.message, ids, 1);
        if (c.fits) {
            EXPECT_TRUE(frames.has_value());
        } else {
            EXPECT_EQ(frames, std::unexpected(message_too_long));
        }
    }
}

TEST(AppLinkMessageTest, DecodesOnlyPayloadsLongEnoughForTheirType) {
    BlobDigest ee{};
    ee.fill(0xEE);
    const Bytes digest(ee.begin(), ee.end());
    struct Case {
        const char* name;
        AppLinkFrame frame;
        std::optional<AppLinkMessage> message;
    };
    const Case cases[] = {
        {"cursor of 7", {frame_type::cursor, 0, Bytes(7, 1)}, std::nullopt},
        {"cursor of 8", {frame_type::cursor, 0, Bytes(8, 1)}, message::Cursor{{1, 1, 1, 1, 1, 1, 1, 1}}},
        {"cursor of 9", {frame_type::cursor, 0, Bytes(9, 1)}, std::nullopt},
        {"blob begin of 40",
         {frame_type::blob_begin, 0, concat({hex("01000000 05000000"), Bytes(32, 0xEE)})},
         std::nullopt},
        {"blob begin of 41 without a name",
         {frame_type::blob_begin, 0, concat({hex("01000000 05000000"), digest, hex("00")})},
         message::BlobBegin{1, 5, ee, ""}},
        {"blob begin shorter than its name",
         {frame_type::blob_begin, 0, concat({hex("01000000 05000000"), digest, hex("03 6162")})},
         std::nullopt},
        {"blob begin with bytes after its name",
         {frame_type::blob_begin, 0, concat({hex("01000000 05000000"), digest, hex("02 6162 6364")})},
         message::BlobBegin{1, 5, ee, "ab"}},
        {"blob begin with a name that is not UTF-8",
         {frame_type::blob_begin, 0, concat({hex("01000000 05000000"), digest, hex("03 61ff62")})},
         message::BlobBegin{1, 5, ee,
                            "a\xEF\xBF\xBD"
                            "b"}},
        {"blob chunk of 7", {frame_type::blob_chunk, 0, hex("01000000 020000")}, std::nullopt},
        {"blob chunk of 8", {frame_type::blob_chunk, 0, hex("01000000 02000000")}, message::BlobChunk{1, 2, {}}},
        {"blob end of 3", {frame_type::blob_end, 0, hex("010000")}, std::nullopt},
        {"blob end of 5", {frame_type::blob_end, 0, hex("01000000 99")}, message::BlobEnd{1}},
        {"blob ack of 7", {frame_type::blob_ack, 0, hex("01000000 020000")}, std::nullopt},
        {"blob ack of 9", {frame_type::blob_ack, 0, hex("01000000 02000000 99")}, message::BlobAck{1, 2}},
        {"probe", probe_frame(), std::nullopt},
        {"a type nobody knows", {3, 0, hex("01020304")}, std::nullopt},
        {"text chunk shorter than its header", {frame_type::text, 3, hex("010000")}, std::nullopt},
        {"text in one chunk", {frame_type::text, 3, hex("0100 0000 6869")}, message::Text{hex("6869")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextReassembler text;
        EXPECT_EQ(decode_message(c.frame, text, message_time), c.message);
    }
}

}  // namespace
}  // namespace vokta::app_link
