#include "desktop/diagnostics/trail_stream/trail_server.hpp"

#include <thread>

#include <boost/beast/websocket/error.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/log/testing.hpp"
#include "desktop/diagnostics/trail_stream/testing/trail_client.hpp"
#include "testing/eventually.hpp"

namespace vokta::trail_stream {
namespace {

using namespace std::chrono_literals;
using testing::TrailClient;
using vokta::testing::eventually;

TrailFrame frame_at(double ms, double x = 10.0) {
    TrailFrame frame;
    frame.fingers[1] = {x, true, 20.0};
    frame.timestamp_ms = ms;
    return frame;
}

std::uint64_t count_of(const json::Value& line, const char* metric) {
    return line["metrics"][metric]["count"].get<std::uint64_t>();
}

// The perf lines a stream wrote; shared with the stream's threads, which outlive the test. Once
// told to, it refuses the first line that counts a sent frame, as a full disk would.
struct PerfSink {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool refuse_a_sending_line = false;
    std::optional<std::string> refused;
};

// A stream of the test's own, its perf lines kept.
class TrailServerTest : public ::testing::Test {
protected:
    explicit TrailServerTest(TrailOptions options = {}) : stream_(TrailStream::create(std::move(options))) {
        auto found = stream_->endpoint(
            [sink = perf_](std::string_view line) -> std::expected<std::string, std::string> {
                const std::scoped_lock lock(sink->mutex);
                if (sink->refuse_a_sending_line && !sink->refused &&
                    count_of(json::parse(line).value(), "engine.trails.sent") > 0) {
                    sink->refused.emplace(line);
                    return std::unexpected(std::string("write runtime-perf log: No space left on device"));
                }
                sink->lines.emplace_back(line);
                return std::string("runtime-perf.jsonl");
            });
        EXPECT_TRUE(found) << found.error();
        endpoint_ = found.value_or(TrailEndpoint{});
    }

    // Connects and sends the token; true once the stream serves the client.
    bool admit(TrailClient& client, std::uint64_t generations = 1) {
        log::testing::CapturedLog* log = &log_;
        if (client.connect(endpoint_.url) || client.send_text(endpoint_.token)) return false;
        return log->wait_for_all("trail stream client connected", generations, 5s).size() == generations &&
               eventually([&] { return stream_->active(); });
    }
    std::vector<json::Value> perf_lines() {
        const std::scoped_lock lock(perf_->mutex);
        std::vector<json::Value> out;
        for (const auto& line : perf_->lines) out.push_back(json::parse(line).value());
        return out;
    }
    std::optional<json::Value> refused_line() {
        const std::scoped_lock lock(perf_->mutex);
        if (!perf_->refused) return std::nullopt;
        return json::parse(*perf_->refused).value();
    }
    // Publishes until the client receives a frame: the sender may still be waking, or be a new
    // client's that empties the mailbox as it starts.
    std::optional<std::string> next_frame(TrailClient& client, double ms) {
        for (int i = 0; i < 50; ++i) {
            stream_->publish(frame_at(ms));
            const auto got = client.read(1s);
            if (got.error) return std::nullopt;
            if (got.text) return got.text;
        }
        return std::nullopt;
    }

    log::testing::CapturedLog log_;
    std::shared_ptr<PerfSink> perf_ = std::make_shared<PerfSink>();
    std::shared_ptr<TrailStream> stream_;
    TrailEndpoint endpoint_;
};

TEST_F(TrailServerTest, OneEndpointForEveryCall) {
    const auto again = stream_->endpoint({});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->url, endpoint_.url);
    EXPECT_EQ(again->token, endpoint_.token);
    EXPECT_EQ(log_.find_all("trail stream listening").size(), 1U);
    EXPECT_TRUE(endpoint_.url.starts_with("ws://127.0.0.1:"));
    EXPECT_TRUE(endpoint_.url.ends_with("/trails"));
    ASSERT_EQ(endpoint_.token.size(), 32U);
    EXPECT_EQ(endpoint_.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(endpoint_.token[12], '4');
    EXPECT_NE(std::string("89ab").find(endpoint_.token[16]), std::string::npos);
}

TEST_F(TrailServerTest, AWrongFirstMessageIsClosedAndTheServedClientStreamsOn) {
    TrailClient served;
    ASSERT_TRUE(admit(served));
    std::string capitals = endpoint_.token;
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Wrong {
        const char* name;
        bool binary;
        std::string message;
    };
    for (const Wrong& wrong :
         {Wrong{"capitals", false, capitals}, Wrong{"binary", true, endpoint_.token},
          Wrong{"other text", false, "hello"}, Wrong{"token and more", false, endpoint_.token + "0"}}) {
        TrailClient refused;
        ASSERT_FALSE(refused.connect(endpoint_.url)) << wrong.name;
        ASSERT_FALSE(wrong.binary ? refused.send_binary(wrong.message) : refused.send_text(wrong.message))
            << wrong.name;
        const auto got = refused.read(5s);
        EXPECT_FALSE(got.text) << wrong.name;
        EXPECT_EQ(got.error, boost::beast::websocket::error::closed) << wrong.name;
    }
    EXPECT_TRUE(next_frame(served, 1.0)) << "the served client still receives frames";
    EXPECT_EQ(log_.find_all("trail stream client connected").size(), 1U);
}

TEST_F(TrailServerTest, ASecondClientSupersedesTheFirst) {
    TrailClient first;
    ASSERT_TRUE(admit(first));
    TrailClient second;
    ASSERT_TRUE(admit(second, 2));
    // One pass of at most 200 ms and one send, then the close.
    testing::Received ended = first.read(2s);
    while (ended.text) ended = first.read(2s);
    EXPECT_EQ(ended.error, boost::beast::websocket::error::closed);
    const auto gone = log_.wait_for("trail stream client disconnected", 2s);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->field("generation"), "1");
    EXPECT_TRUE(stream_->active());
    EXPECT_TRUE(next_frame(second, 2.0));
}

TEST_F(TrailServerTest, AQuietStreamPingsAndAnOldFrameIsNeverSent) {
    stream_->publish(frame_at(1.0));  // no client yet: dropped
    EXPECT_FALSE(stream_->active());
    TrailClient client;
    ASSERT_TRUE(admit(client));
    // A frame only once a ping came; the read sees the ping first.
    std::thread publisher([&] {
        if (eventually([&] { return client.pings() > 0; })) stream_->publish(frame_at(5.0));
    });
    const auto got = client.read(10s);
    publisher.join();
    ASSERT_TRUE(got.text) << got.error.message();
    EXPECT_EQ(json::parse(*got.text).value()["timestampMs"], 5.0);
    EXPECT_GT(client.pings_before_last_message(), 0U);
    // The perf line counts frames, never pings.
    ASSERT_TRUE(eventually([&] {
        for (const auto& line : perf_lines()) {
            if (line["metrics"]["engine.trails.sent"]["count"] == 1) return true;
        }
        return false;
    }));
}

TEST_F(TrailServerTest, ASilentClientIsDroppedAfterTwoSeconds) {
    TrailClient silent;
    ASSERT_FALSE(silent.connect(endpoint_.url));
    TrailClient next;
    ASSERT_TRUE(admit(next)) << "admitted once the silent one's time ran out";
    EXPECT_TRUE(silent.read(5s).error);
}

// At exit the stream's threads must be gone before the process tears down what they use (a
// sender that went on wrote its perf line through a clock already destroyed).
TEST_F(TrailServerTest, ShuttingDownEndsBothThreadsAndTheServedClient) {
    TrailClient served;
    ASSERT_TRUE(admit(served));
    stream_->publish(frame_at(1.0));
    ASSERT_TRUE(stream_->shut_down(5s)) << "both threads returned";
    EXPECT_FALSE(stream_->active());
    testing::Received ended = served.read(2s);
    while (ended.text) ended = served.read(2s);
    EXPECT_TRUE(ended.error) << "the connection ended";
    TrailClient late;
    EXPECT_TRUE(late.connect(endpoint_.url)) << "nothing accepts once shut down";
    EXPECT_FALSE(stream_->endpoint({})) << "nor starts again";
    EXPECT_TRUE(stream_->shut_down(1s)) << "a second call finds nothing running";
}

class TrailRefusedPerfTest : public TrailServerTest {
protected:
    TrailRefusedPerfTest() {
        const std::scoped_lock lock(perf_->mutex);
        perf_->refuse_a_sending_line = true;
    }
};

// A line the perf log refuses takes its period's counts with it: the sender starts the next
// period from zero, so each frame is counted in exactly one line, written or refused.
TEST_F(TrailRefusedPerfTest, ARefusedPerfLineLosesItsCountsAndStreamingGoesOn) {
    TrailClient client;
    ASSERT_TRUE(admit(client));
    stream_->publish(frame_at(1.0));
    const auto first = client.read(5s);
    ASSERT_TRUE(first.text) << "the first frame did not arrive: " << first.error.message();
    ASSERT_TRUE(eventually([&] { return refused_line().has_value(); }))
        << "no perf line counting the sent frame reached the log";
    const auto failed = log_.wait_for("append trail stream perf failed", 5s);
    ASSERT_TRUE(failed) << "the refused append was not logged";
    EXPECT_EQ(failed->level, log::Level::Trace);
    EXPECT_EQ(failed->field("e"), "write runtime-perf log: No space left on device");

    stream_->publish(frame_at(2.0));
    const auto second = client.read(5s);
    ASSERT_TRUE(second.text) << "no frame arrived after the refused perf line: " << second.error.message();
    ASSERT_TRUE(stream_->shut_down(5s)) << "both threads returned";
    testing::Received ended = client.read(5s);
    EXPECT_FALSE(ended.text) << "a frame beyond the two published";
    EXPECT_TRUE(ended.error) << "the connection ended";

    const json::Value refused = *refused_line();
    std::uint64_t sent_written = 0;
    std::uint64_t published_written = 0;
    for (const auto& line : perf_lines()) {
        sent_written += count_of(line, "engine.trails.sent");
        published_written += count_of(line, "engine.trails.publish");
    }
    EXPECT_EQ(count_of(refused, "engine.trails.sent"), 1U);
    EXPECT_EQ(sent_written, 1U) << "the lines after the refused one count only the frame sent after it";
    EXPECT_EQ(published_written + count_of(refused, "engine.trails.publish"), 2U);
}

// Holds the first send in progress until the test lets it go; shared with the sender thread.
struct SendHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool in_send = false;
    bool released = false;
};

class TrailCoalescingTest : public TrailServerTest {
protected:
    TrailCoalescingTest() : TrailServerTest(options(hold_)) {}
    static TrailOptions options(const std::shared_ptr<SendHold>& hold) {
        TrailOptions o;
        o.on_send = [hold] {
            std::unique_lock lock(hold->mutex);
            hold->in_send = true;
            hold->changed.notify_all();
            hold->changed.wait(lock, [&] { return hold->released; });
        };
        return o;
    }
    static inline std::shared_ptr<SendHold> hold_ = std::make_shared<SendHold>();
};

TEST_F(TrailCoalescingTest, ThreeFramesDuringASendGiveOneMessage) {
    TrailClient client;
    ASSERT_TRUE(admit(client));
    stream_->publish(frame_at(1.0));
    {
        std::unique_lock lock(hold_->mutex);
        ASSERT_TRUE(hold_->changed.wait_for(lock, 5s, [&] { return hold_->in_send; }));
    }
    stream_->publish(frame_at(2.0));
    stream_->publish(frame_at(3.0));
    stream_->publish(frame_at(4.0));
    {
        const std::scoped_lock lock(hold_->mutex);
        hold_->released = true;
    }
    hold_->changed.notify_all();
    std::vector<double> received;
    while (received.size() < 2) {
        const auto got = client.read(5s);
        ASSERT_FALSE(got.error) << got.error.message();
        if (got.text) received.push_back(json::parse(*got.text).value()["timestampMs"].get<double>());
    }
    EXPECT_EQ(received, (std::vector<double>{1.0, 4.0}));
    ASSERT_TRUE(eventually([&] {
        std::uint64_t coalesced = 0;
        for (const auto& line : perf_lines())
            coalesced += line["metrics"]["engine.trails.coalesced"]["count"].get<std::uint64_t>();
        return coalesced == 2;
    }));
}

}  // namespace
}  // namespace vokta::trail_stream
