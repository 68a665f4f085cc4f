#include "desktop/bridge/app_link/blob_receiver.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "desktop/bridge/app_link/app_link_test_support.hpp"

namespace vokta::app_link {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;

constexpr std::size_t two_mib = 2 * 1024 * 1024;

BlobOutcome reply(std::uint32_t id, std::uint32_t chunks) { return blob_outcome::Reply{{id, chunks}}; }
BlobOutcome progress(std::uint32_t received, std::uint32_t total) { return blob_outcome::Progress{received, total}; }
BlobOutcome failed(std::string_view code) { return blob_outcome::Failed{code}; }
BlobOutcome complete(std::string name, Bytes data) { return blob_outcome::Complete{std::move(name), std::move(data)}; }
const BlobOutcome ignored = blob_outcome::Ignored{};

// A blob of `chunk_count` chunks of `chunk_size` bytes (the last one `last_size`), as the phone
// sends it, against a receiver with the system's window of 16.
class BlobReceiverTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t id = 42;
    static constexpr std::size_t chunk_size = 100;
    const SteadyTime t0 = SteadyTime{} + 50s;
    BlobReceiver receiver;

    static Bytes blob_data(std::size_t size) { return test_support::counting_bytes(size, 7); }

    static message::BlobBegin begin_of(const Bytes& data, std::string name = "shot.jpg") {
        return {id, static_cast<std::uint32_t>(data.size()), test_support::sha256(data), std::move(name)};
    }

    static message::BlobChunk chunk_of(const Bytes& data, std::uint32_t index) {
        const std::size_t from = index * chunk_size;
        const std::size_t to = std::min(data.size(), from + chunk_size);
        return {id, index,
                Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                      data.begin() + static_cast<std::ptrdiff_t>(to))};
    }

    BlobOutcome feed(const AppLinkMessage& record, SteadyTime at) { return receiver.handle(record, at, two_mib); }
    BlobOutcome feed(const AppLinkMessage& record) { return feed(record, t0); }
};

TEST_F(BlobReceiverTest, AcknowledgesEveryWindowAndTheLastChunk) {
    const Bytes data = blob_data(19 * chunk_size + 30);  // 20 chunks
    ASSERT_EQ(feed(begin_of(data)), reply(id, 0));
    for (std::uint32_t index = 0; index < 20; ++index) {
        SCOPED_TRACE(index);
        const auto received = static_cast<std::uint32_t>(std::min(data.size(), (index + 1) * chunk_size));
        const BlobOutcome expected = index == 15 || index == 19
                                         ? reply(id, index + 1)
                                         : progress(received, static_cast<std::uint32_t>(data.size()));
        EXPECT_EQ(feed(chunk_of(data, index)), expected);
    }
    EXPECT_EQ(feed(message::BlobEnd{id}), complete("shot.jpg", data));
    EXPECT_FALSE(receiver.receiving());
}

TEST_F(BlobReceiverTest, AGapOrARepeatIsReacknowledgedAndChangesNothing) {
    const Bytes data = blob_data(3 * chunk_size);
    feed(begin_of(data));
    EXPECT_EQ(feed(chunk_of(data, 0)), progress(100, 300));
    EXPECT_EQ(feed(chunk_of(data, 0)), reply(id, 1));  // repeat
    EXPECT_EQ(feed(chunk_of(data, 2)), reply(id, 1));  // gap
    EXPECT_EQ(feed(message::BlobChunk{id, 0, Bytes(500, 0)}), reply(id, 1));  // even one too big
    EXPECT_EQ(feed(chunk_of(data, 1)), progress(200, 300));
    EXPECT_EQ(feed(chunk_of(data, 2)), reply(id, 3));
    EXPECT_EQ(feed(message::BlobEnd{id}), complete("shot.jpg", data));
}

// Each failure leaves the receiver idle: a later chunk of the same blob is ignored.
TEST_F(BlobReceiverTest, FailuresNameTheirCause) {
    const Bytes data = blob_data(250);
    message::BlobBegin wrong_digest = begin_of(data);
    wrong_digest.digest[0] ^= 0x01;
    struct Case {
        const char* name;
        std::vector<AppLinkMessage> records;
        std::string_view code;
    };
    const Case cases[] = {
        {"nothing announced", {message::BlobBegin{id, 0, {}, "empty"}}, blob_too_large},
        {"more than the cap", {message::BlobBegin{id, two_mib + 1, {}, "huge"}}, blob_too_large},
        {"a chunk past the announced size",
         {begin_of(data), chunk_of(data, 0), chunk_of(data, 1), message::BlobChunk{id, 2, Bytes(51, 0)}},
         blob_overrun},
        {"the end before all bytes", {begin_of(data), chunk_of(data, 0), message::BlobEnd{id}}, blob_truncated},
        {"the end of a begun blob", {begin_of(data), message::BlobEnd{id}}, blob_truncated},
        {"bytes that are not the announced ones",
         {wrong_digest, chunk_of(data, 0), chunk_of(data, 1), chunk_of(data, 2), message::BlobEnd{id}},
         blob_checksum_mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlobOutcome last = ignored;
        for (const auto& record : c.records) last = feed(record);
        EXPECT_EQ(last, failed(c.code));
        EXPECT_FALSE(receiver.receiving());
        EXPECT_EQ(feed(chunk_of(data, 0)), ignored);
    }
}

TEST_F(BlobReceiverTest, TheCapItselfIsAccepted) {
    EXPECT_EQ(feed(message::BlobBegin{id, two_mib, {}, "big"}), reply(id, 0));
    EXPECT_TRUE(receiver.receiving());
}

TEST_F(BlobReceiverTest, ARefusedBeginAbandonsTheRunningTransfer) {
    const Bytes data = blob_data(150);
    feed(begin_of(data));
    feed(chunk_of(data, 0));
    EXPECT_EQ(feed(message::BlobBegin{id + 1, 0, {}, ""}), failed(blob_too_large));
    EXPECT_EQ(feed(chunk_of(data, 1)), ignored);
}

TEST_F(BlobReceiverTest, ANewBeginReplacesTheRunningTransfer) {
    const Bytes first = blob_data(150);
    const Bytes second = test_support::counting_bytes(80, 200);
    feed(begin_of(first, "first"));
    feed(chunk_of(first, 0));
    EXPECT_EQ(feed(begin_of(second, "second")), reply(id, 0));
    EXPECT_EQ(feed(chunk_of(second, 0)), reply(id, 1));
    EXPECT_EQ(feed(message::BlobEnd{id}), complete("second", second));
}

TEST_F(BlobReceiverTest, IgnoresWhatIsNotItsTransfer) {
    const Bytes data = blob_data(150);
    struct Case {
        const char* name;
        AppLinkMessage record;
    };
    const Case idle_cases[] = {
        {"a chunk", chunk_of(data, 0)}, {"an end", message::BlobEnd{id}},       {"an ack", message::BlobAck{id, 0}},
        {"a text", message::Text{{}}},  {"a cursor packet", message::Cursor{}},
    };
    for (const Case& c : idle_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.record), ignored);
    }
    feed(begin_of(data));
    const Case receiving_cases[] = {
        {"another blob's chunk", message::BlobChunk{id + 1, 0, Bytes(10, 0)}},
        {"another blob's end", message::BlobEnd{id + 1}},
        {"an ack", message::BlobAck{id, 0}},
    };
    for (const Case& c : receiving_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(feed(c.record), ignored);
    }
    EXPECT_EQ(feed(chunk_of(data, 0)), progress(100, 150));
}

TEST_F(BlobReceiverTest, LastActivityMovesOnlyWithAcceptedRecords) {
    const Bytes data = blob_data(300);
    EXPECT_EQ(receiver.last_activity(), std::nullopt);
    feed(begin_of(data), t0);
    EXPECT_EQ(receiver.last_activity(), t0);
    feed(chunk_of(data, 0), t0 + 1s);
    EXPECT_EQ(receiver.last_activity(), t0 + 1s);
    feed(chunk_of(data, 0), t0 + 2s);  // a repeat
    feed(message::BlobChunk{id + 1, 1, {}}, t0 + 3s);
    EXPECT_EQ(receiver.last_activity(), t0 + 1s);
    receiver.abandon();
    EXPECT_FALSE(receiver.receiving());
    EXPECT_EQ(receiver.last_activity(), std::nullopt);
    EXPECT_EQ(feed(chunk_of(data, 1)), ignored);
}

// A screenshot sent by the phone reaches the receiver through a stream with noise between the
// frames, acknowledged as it goes.
TEST_F(BlobReceiverTest, ABlobCrossesANoisyStream) {
    const Bytes data = blob_data(40 * chunk_size);
    std::vector<AppLinkMessage> sent{begin_of(data)};
    for (std::uint32_t index = 0; index < 40; ++index) sent.push_back(chunk_of(data, index));
    sent.push_back(message::BlobEnd{id});
    Bytes stream;
    std::uint16_t ids = 0;
    for (const auto& record : sent) {
        const auto frames = message_frames(record, ids, 247);
        ASSERT_TRUE(frames.has_value());
        for (const auto& frame : *frames) {
            const Bytes wire = frame.encode();
            stream.insert(stream.end(), {0x0D, 0x0A, 0xA5, 0x00});
            stream.insert(stream.end(), wire.begin(), wire.end());
        }
    }
    TextReassembler text;
    std::vector<BlobOutcome> replies;
    std::optional<BlobOutcome> last;
    while (auto frame = AppLinkFrame::take_next(stream)) {
        const auto record = decode_message(*frame, text, t0);
        ASSERT_TRUE(record.has_value());
        last = feed(*record);
        if (std::holds_alternative<blob_outcome::Reply>(*last)) replies.push_back(*last);
    }
    EXPECT_EQ(replies, (std::vector<BlobOutcome>{reply(id, 0), reply(id, 16), reply(id, 32), reply(id, 40)}));
    EXPECT_EQ(last, complete("shot.jpg", data));
}

}  // namespace
}  // namespace vokta::app_link
