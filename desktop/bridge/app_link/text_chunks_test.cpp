#include "desktop/bridge/app_link/text_chunks.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "desktop/bridge/app_link/app_link_test_support.hpp"

namespace vokta::app_link {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::hex;

std::vector<std::size_t> piece_sizes(const std::vector<AppLinkFrame>& frames) {
    std::vector<std::size_t> sizes;
    for (const auto& frame : frames) sizes.push_back(frame.payload.size() - text_chunk_header);
    return sizes;
}

std::vector<std::uint8_t> chunk_flags(const std::vector<AppLinkFrame>& frames) {
    std::vector<std::uint8_t> flags;
    for (const auto& frame : frames) flags.push_back(frame.flags);
    return flags;
}

// A chunk payload written out: id, index, data.
Bytes chunk_payload(std::uint16_t id, std::uint16_t index, const Bytes& data) {
    Bytes out{static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8),
              static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(ChunkTextTest, CutsAtTheSendersFrameLimit) {
    struct Case {
        std::size_t length;
        std::size_t frame_limit;
        std::vector<std::size_t> pieces;
        std::vector<std::uint8_t> flags;
    };
    const Case cases[] = {
        {1020, 1024, {1020}, {3}},
        {1021, 1024, {1020, 1}, {1, 2}},
        {2041, 1024, {1020, 1020, 1}, {1, 0, 2}},
        {0, 1024, {0}, {3}},
        {243, 247, {243}, {3}},
        {244, 247, {243, 1}, {1, 2}},
        {500, 247, {243, 243, 14}, {1, 0, 2}},
        {1021, 2000, {1020, 1}, {1, 2}},  // a limit past 1024 counts as 1024
        {3, 6, {2, 1}, {1, 2}},
        {2, 5, {1, 1}, {1, 2}},           // never less than one byte a chunk
        {2, 0, {1, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes at limit " << c.frame_limit);
        const Bytes message = test_support::counting_bytes(c.length);
        std::uint16_t ids = 0x1234;
        const auto frames = chunk_text(message, ids, c.frame_limit);
        ASSERT_TRUE(frames.has_value());
        EXPECT_EQ(piece_sizes(*frames), c.pieces);
        EXPECT_EQ(chunk_flags(*frames), c.flags);
        Bytes joined;
        for (std::size_t i = 0; i < frames->size(); ++i) {
            const auto& payload = (*frames)[i].payload;
            EXPECT_EQ((*frames)[i].type, frame_type::text);
            EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4),
                      chunk_payload(0x1234, static_cast<std::uint16_t>(i), {}));
            joined.insert(joined.end(), payload.begin() + 4, payload.end());
        }
        EXPECT_EQ(joined, message);
        EXPECT_EQ(ids, 0x1235);
    }
}

TEST(ChunkTextTest, MessageIdsCountOnAndWrap) {
    std::uint16_t ids = 65535;
    const Bytes message = hex("6869");
    const auto first = chunk_text(message, ids, 1024);
    const auto second = chunk_text(message, ids, 1024);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->front().payload, chunk_payload(65535, 0, message));
    EXPECT_EQ(second->front().payload, chunk_payload(0, 0, message));
    EXPECT_EQ(ids, 1);
}

TEST(ChunkTextTest, AMessageBeyondTheChunkIndexIsRefusedWithoutTakingAnId) {
    std::uint16_t ids = 7;
    const auto fits = chunk_text(Bytes(max_text_chunks, 'x'), ids, 1);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->size(), max_text_chunks);
    EXPECT_EQ(fits->back().payload, chunk_payload(7, 65535, hex("78")));
    EXPECT_EQ(fits->back().flags, text_last_chunk);

    const auto refused = chunk_text(Bytes(max_text_chunks + 1, 'x'), ids, 1);
    EXPECT_EQ(refused, std::unexpected(message_too_long));
    EXPECT_EQ(ids, 8);
}

class TextReassemblerTest : public ::testing::Test {
protected:
    const SteadyTime t0 = SteadyTime{} + 100s;
    TextReassembler reassembler;

    TextPush push_all(const std::vector<AppLinkFrame>& frames, SteadyTime at) {
        TextPush last = text_push::Dropped{};
        for (const auto& frame : frames) last = reassembler.push(frame.flags, frame.payload, at);
        return last;
    }
};

TEST_F(TextReassemblerTest, PutsChunkedMessagesBackTogether) {
    struct Case {
        std::size_t length;
        std::size_t frame_limit;
    };
    const Case cases[] = {{0, 1024}, {1, 1024}, {1020, 1024}, {1021, 1024}, {500, 247}, {8192, 1024}, {8192, 247}};
    std::uint16_t ids = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes at limit " << c.frame_limit);
        const Bytes message = test_support::counting_bytes(c.length, 3);
        const auto frames = chunk_text(message, ids, c.frame_limit);
        ASSERT_TRUE(frames.has_value());
        for (std::size_t i = 0; i + 1 < frames->size(); ++i) {
            EXPECT_EQ(reassembler.push((*frames)[i].flags, (*frames)[i].payload, t0),
                      TextPush{text_push::Incomplete{}});
        }
        EXPECT_EQ(reassembler.push(frames->back().flags, frames->back().payload, t0),
                  TextPush{text_push::Complete{message}});
        EXPECT_TRUE(reassembler.idle());
    }
}

TEST_F(TextReassemblerTest, APartialMessageLastsTwoSecondsFromItsFirstChunk) {
    struct Case {
        std::chrono::microseconds after;
        bool completes;
    };
    const Case cases[] = {{1000000us, true}, {1999999us, true}, {2000000us, true}, {2001000us, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        reassembler.push(text_first_chunk, chunk_payload(9, 0, hex("61")), t0);
        reassembler.push(0, chunk_payload(9, 1, hex("62")), t0 + 1s);
        const auto last = reassembler.push(text_last_chunk, chunk_payload(9, 2, hex("63")), t0 + c.after);
        if (c.completes) {
            EXPECT_EQ(last, TextPush{text_push::Complete{hex("616263")}});
        } else {
            EXPECT_EQ(last, TextPush{text_push::Dropped{}});
        }
        EXPECT_TRUE(reassembler.idle());
    }
}

TEST_F(TextReassemblerTest, AStaleMessageGivesWayToANewOne) {
    reassembler.push(text_first_chunk, chunk_payload(1, 0, hex("61")), t0);
    EXPECT_EQ(reassembler.push(text_first_chunk | text_last_chunk, chunk_payload(2, 0, hex("7a")), t0 + 3s),
              TextPush{text_push::Complete{hex("7a")}});
}

TEST_F(TextReassemblerTest, HoldsAtMost8192Bytes) {
    const Bytes half(4096, 'a');
    reassembler.push(text_first_chunk, chunk_payload(5, 0, half), t0);
    EXPECT_EQ(reassembler.push(text_last_chunk, chunk_payload(5, 1, half), t0),
              TextPush{text_push::Complete{Bytes(8192, 'a')}});

    reassembler.push(text_first_chunk, chunk_payload(6, 0, half), t0);
    EXPECT_EQ(reassembler.push(0, chunk_payload(6, 1, Bytes(4097, 'a')), t0), TextPush{text_push::Dropped{}});
    EXPECT_TRUE(reassembler.idle());

    EXPECT_EQ(reassembler.push(text_first_chunk | text_last_chunk, chunk_payload(7, 0, Bytes(8192, 'b')), t0),
              TextPush{text_push::Complete{Bytes(8192, 'b')}});
    EXPECT_EQ(reassembler.push(text_first_chunk, chunk_payload(8, 0, Bytes(8193, 'b')), t0),
              TextPush{text_push::Dropped{}});
}

// After a first chunk of message 4, each of these drops the partial message, so that its proper
// continuation is dropped too.
TEST_F(TextReassemblerTest, AnyMismatchDropsThePartialMessage) {
    struct Case {
        const char* name;
        std::uint8_t flags;
        Bytes payload;
        TextPush result;
    };
    const Case cases[] = {
        {"another id", 0, chunk_payload(5, 1, hex("62")), text_push::Dropped{}},
        {"a skipped index", 0, chunk_payload(4, 2, hex("62")), text_push::Dropped{}},
        {"a repeated index", 0, chunk_payload(4, 0, hex("62")), text_push::Dropped{}},
        {"a payload shorter than its header", 0, hex("0400 01"), text_push::Dropped{}},
        {"a first chunk with index 1", text_first_chunk, chunk_payload(4, 1, hex("62")), text_push::Dropped{}},
        {"another message's first chunk", text_first_chunk, chunk_payload(5, 0, hex("62")), text_push::Incomplete{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(reassembler.push(text_first_chunk, chunk_payload(4, 0, hex("61")), t0),
                  TextPush{text_push::Incomplete{}});
        EXPECT_EQ(reassembler.push(c.flags, c.payload, t0), c.result);
        EXPECT_EQ(reassembler.push(text_last_chunk, chunk_payload(4, 1, hex("62")), t0),
                  TextPush{text_push::Dropped{}});
        EXPECT_TRUE(reassembler.idle());
    }
}

TEST_F(TextReassemblerTest, AContinuationWithoutAMessageIsDropped) {
    EXPECT_EQ(reassembler.push(text_last_chunk, chunk_payload(1, 1, hex("61")), t0), TextPush{text_push::Dropped{}});
    EXPECT_EQ(reassembler.push(0, chunk_payload(1, 0, hex("61")), t0), TextPush{text_push::Dropped{}});
}

}  // namespace
}  // namespace vokta::app_link
