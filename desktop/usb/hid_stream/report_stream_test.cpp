#include "desktop/usb/hid_stream/report_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/log/testing.hpp"
#include "desktop/usb/hid_stream/stream_admission.hpp"
#include "desktop/usb/hid_stream/stream_frame.hpp"
#include "desktop/usb/hid_stream/stream_test_client.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::hid_stream::testing {
namespace {

using namespace std::chrono_literals;
using hid_session::MoveClass;
using Bytes = std::vector<std::uint8_t>;
using tcp = net::ip::tcp;

struct Event {
    std::string code;
    std::string message;
    friend bool operator==(const Event&, const Event&) = default;
    friend void PrintTo(const Event& e, std::ostream* os) { *os << e.code << " / " << e.message; }
};

const Event disconnected{"hid_stream_disconnected", "HID stream disconnected"};
const Event bad_frame{"hid_stream_bad_frame", "Invalid HID stream frame"};
const Event queue_closed{"hid_stream_disconnected", "HID stream queue is closed"};

Bytes frame(std::uint8_t kind, const Bytes& report) {
    Bytes out(frame_header_size + report.size());
    out[0] = frame_magic;
    out[1] = frame_version;
    out[2] = kind;
    out[3] = static_cast<std::uint8_t>(report.size());
    std::ranges::copy(report, out.begin() + frame_header_size);
    return out;
}
Bytes touch(std::uint8_t contact, bool down) {
    return frame(3, {static_cast<std::uint8_t>(down), contact, 0, 1, 0, 1, 0, 0, 0, 0, 0});
}
Bytes key(std::uint8_t usage) { return frame(1, {0, 0, usage, 0, 0, 0, 0, 0}); }
const Bytes key_a = key(4);

// First messages that are not the token, and what the stream logs when it turns each away.
struct BadFirstMessage {
    const char* name;
    std::function<beast::error_code(StreamClient&, const std::string& token)> send;
    const char* log;
};
const BadFirstMessage bad_first_messages[] = {
    {"token off by one character",
     [](StreamClient& c, const std::string& t) { return c.send_text(t.substr(0, 31) + (t[31] == '0' ? "1" : "0")); },
     "hid stream rejected bad token frame"},
    {"token with a byte more", [](StreamClient& c, const std::string& t) { return c.send_text(t + "0"); },
     "hid stream rejected bad token frame"},
    {"a report", [](StreamClient& c, const std::string&) { return c.send_binary(key_a); },
     "hid stream rejected bad token frame"},
    {"a ping", [](StreamClient& c, const std::string&) { return c.ping(); }, "hid stream rejected bad token frame"},
    {"a close", [](StreamClient& c, const std::string&) { return c.close(); }, "hid stream rejected bad token frame"},
    {"a message over 4 KiB", [](StreamClient& c, const std::string&) { return c.send_binary(Bytes(5000, 0x4B)); },
     "hid stream token read failed"},
    {"silence", [](StreamClient&, const std::string&) { return beast::error_code{}; }, "hid stream token read failed"},
};

std::string peer_of(std::uint16_t local_port) { return "127.0.0.1:" + std::to_string(local_port); }

// The "peer" fields of `events`, in order.
std::vector<std::string> peers_of(const std::vector<log::testing::CapturedEvent>& events) {
    std::vector<std::string> peers;
    for (const auto& event : events) peers.push_back(event.field("peer").value_or(""));
    return peers;
}

// A connection that never sends its handshake; true once the server has closed it.
class SilentSocket {
public:
    explicit SilentSocket(std::uint16_t port) { socket_.connect(tcp::endpoint(net::ip::address_v4::loopback(), port)); }
    std::uint16_t local_port() const { return socket_.local_endpoint().port(); }
    bool closed_by_server() {
        std::array<char, 64> buffer{};
        std::optional<beast::error_code> ended;
        socket_.async_read_some(net::buffer(buffer), [&](beast::error_code error, std::size_t) { ended = error; });
        io_.restart();
        io_.run_for(10s);
        return ended == net::error::eof || ended == net::error::connection_reset;
    }

private:
    net::io_context io_;
    tcp::socket socket_{io_};
};

// Long enough that no connection of a test reaches the end of its token wait; the log of dropped
// connections is paced by `clock`, which stands still unless a test moves it.
StreamOptions patient_stream(const platform::MonotonicClock& clock) {
    StreamOptions options;
    options.token_wait = std::chrono::minutes(1);
    options.clock = &clock;
    return options;
}

class ReportStreamTest : public ::testing::Test {
protected:
    ReportStreamTest() {
        auto inbox = hid_session::make_inbox({});
        receiver_.emplace(std::move(inbox.receiver));
        context_.inbox = std::move(inbox.sender);
        context_.counters = counters_;
        context_.session_active = active_;
        context_.emit_failure = [this](std::string_view code, std::string_view message) {
            {
                const std::scoped_lock lock(mutex_);
                events_.push_back({std::string(code), std::string(message)});
            }
            changed_.notify_all();
        };
        active_->store(true);
        auto opened = open_report_stream(context_);
        EXPECT_TRUE(opened) << opened.error();
        if (opened) stream_ = std::move(*opened);
    }
    ~ReportStreamTest() override { stop(); }

    void reopen(StreamOptions options) {
        stop();
        auto opened = open_report_stream(context_, std::move(options));
        ASSERT_TRUE(opened) << opened.error();
        stream_ = std::move(*opened);
    }

    void stop() {
        if (!stream_) return;
        stream_->stop();
        EXPECT_FALSE(stream_->join());
        stream_.reset();
    }

    std::uint16_t port() const {
        const std::string& url = stream_->endpoint().url;
        return static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    }
    const std::string& token() const { return stream_->endpoint().token; }

    // A client that has presented the token.
    void writer(StreamClient& client) {
        ASSERT_FALSE(client.connect(port()));
        ASSERT_FALSE(client.send_text(token()));
    }

    bool wait_for_events(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
    }
    std::vector<Event> take_events() {
        const std::scoped_lock lock(mutex_);
        return std::exchange(events_, {});
    }

    std::vector<hid_session::message::Report> drain() {
        std::vector<hid_session::WorkerMessage> messages;
        (void)receiver_->drain(messages);
        std::vector<hid_session::message::Report> reports;
        for (auto& m : messages) reports.push_back(std::get<hid_session::message::Report>(std::move(m)));
        return reports;
    }

    // A full writer session: token, one report, a clean close; the stream served it.
    void expect_writer_served() {
        StreamClient client;
        ASSERT_FALSE(client.connect(port()));
        expect_served(client);
    }
    // The same from a client that connected earlier.
    void expect_served(StreamClient& client) {
        ASSERT_FALSE(client.send_text(token()));
        ASSERT_FALSE(client.send_binary(key_a));
        ASSERT_FALSE(client.close());
        ASSERT_TRUE(wait_for_events(1));
        EXPECT_EQ(take_events(), std::vector<Event>{disconnected});
        EXPECT_EQ(drain().size(), 1U);
    }

    vokta::testing::FakeMonotonicClock clock_;
    std::shared_ptr<hid_session::HidQueueCounters> counters_ = std::make_shared<hid_session::HidQueueCounters>();
    std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
    hid_session::StreamContext context_;
    std::optional<hid_session::InboxReceiver> receiver_;
    std::unique_ptr<hid_session::ReportStream> stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

TEST_F(ReportStreamTest, EndpointIsALoopbackUrlWithAFreshToken) {
    EXPECT_THAT(stream_->endpoint().url, ::testing::MatchesRegex(R"(ws://127\.0\.0\.1:[1-9][0-9]*/hid)"));
    EXPECT_THAT(token(), ::testing::MatchesRegex("[0-9a-f]{32}"));
    auto second = open_report_stream(context_);
    ASSERT_TRUE(second);
    EXPECT_NE((*second)->endpoint().url, stream_->endpoint().url);
    EXPECT_NE((*second)->endpoint().token, token());
    (*second)->stop();
    EXPECT_FALSE((*second)->join());
}

TEST_F(ReportStreamTest, TokenAsTextOrBinaryThenEachReportReachesTheWorkerInOrder) {
    for (const bool binary_token : {false, true}) {
        SCOPED_TRACE(binary_token ? "binary token" : "text token");
        StreamClient client;
        ASSERT_FALSE(client.connect(port()));
        ASSERT_FALSE(binary_token ? client.send_binary(Bytes(token().begin(), token().end()))
                                  : client.send_text(token()));
        ASSERT_FALSE(client.send_binary(touch(0, true)));
        ASSERT_FALSE(client.send_binary(touch(0, true)));
        ASSERT_FALSE(client.send_text("ignored after the token"));
        ASSERT_FALSE(client.send_binary(touch(0, false)));
        ASSERT_FALSE(client.send_binary(touch(10, true)));
        ASSERT_FALSE(client.send_binary(key_a));
        ASSERT_FALSE(client.send_binary(frame(4, {1, 2, 3, 4, 5})));
        ASSERT_FALSE(client.send_binary(touch(0, true)));  // left down when this connection ends
        ASSERT_FALSE(client.close());
        ASSERT_TRUE(wait_for_events(1));
        EXPECT_EQ(take_events(), std::vector<Event>{disconnected});

        const auto reports = drain();
        struct Expected {
            std::uint16_t kind;
            MoveClass move_class;
        };
        // The second writer starts with no contact held, though the first left contact 0 down.
        const Expected expected[] = {
            {3, MoveClass::down},  {3, MoveClass::move},  {3, MoveClass::up},   {3, MoveClass::other},
            {1, MoveClass::other}, {5, MoveClass::other}, {3, MoveClass::down},
        };
        ASSERT_EQ(reports.size(), std::size(expected));
        for (std::size_t i = 0; i < reports.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(reports[i].kind, expected[i].kind);
            EXPECT_EQ(reports[i].move_class, expected[i].move_class);
            if (i > 0) {
                EXPECT_GT(reports[i].seq, reports[i - 1].seq);
            }
        }
        EXPECT_EQ(reports[5].bytes, (Bytes{1, 2, 3, 4, 5}));
        EXPECT_EQ(reports[4].bytes, Bytes(key_a.begin() + 4, key_a.end()));
        EXPECT_EQ(counters_->depth.load(), reports.size() * (binary_token ? 2 : 1));
    }
    stop();
    EXPECT_TRUE(take_events().empty());
}

TEST_F(ReportStreamTest, TouchMovesAreDroppedAtDepthWhileOtherReportsGoThrough) {
    counters_->depth = hid_session::move_backpressure_depth;
    StreamClient client;
    writer(client);
    ASSERT_FALSE(client.send_binary(touch(2, true)));
    ASSERT_FALSE(client.send_binary(touch(2, true)));
    ASSERT_FALSE(client.send_binary(touch(10, true)));
    ASSERT_FALSE(client.send_binary(touch(2, false)));
    ASSERT_FALSE(client.close());
    ASSERT_TRUE(wait_for_events(1));
    const auto reports = drain();
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[0].move_class, MoveClass::down);
    EXPECT_EQ(reports[1].move_class, MoveClass::other);
    EXPECT_EQ(reports[2].move_class, MoveClass::up);
    EXPECT_EQ(counters_->dropped_moves.load(), 1U);
    EXPECT_EQ(counters_->depth_sum_at_drops.load(), 17U);
    EXPECT_EQ(counters_->peak_depth_at_drops.load(), 17U);
    EXPECT_EQ(counters_->depth.load(), 19U);
    EXPECT_EQ(counters_->peak_depth.load(), 19U);
}

TEST_F(ReportStreamTest, AFirstMessageOtherThanTheTokenIsRefusedWithoutAnEvent) {
    for (const BadFirstMessage& c : bad_first_messages) {
        SCOPED_TRACE(c.name);
        log::testing::CapturedLog log;
        {
            StreamClient client;
            ASSERT_FALSE(client.connect(port()));
            ASSERT_FALSE(c.send(client, token()));
            EXPECT_NE(client.read_until_closed(), net::error::timed_out);
        }
        ASSERT_TRUE(log.wait_for(c.log, 10s)) << log::testing::describe(log.events());
        EXPECT_FALSE(log.find("hid stream writer connected"));
        EXPECT_TRUE(take_events().empty());
        expect_writer_served();
    }
    EXPECT_TRUE(drain().empty());
}

TEST_F(ReportStreamTest, AConnectionSilentBeforeItsHandshakeDoesNotHoldTheStream) {
    log::testing::CapturedLog log;
    net::io_context io;
    tcp::socket silent(io);
    silent.connect(tcp::endpoint(net::ip::address_v4::loopback(), port()));
    const auto dropped = log.wait_for("hid stream websocket accept failed", 10s);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->field("error"), "timed out");
    expect_writer_served();
}

TEST_F(ReportStreamTest, ABadOrOversizedMessageAfterTheTokenEndsTheConnection) {
    struct Case {
        const char* name;
        Bytes message;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"mouse of 7", frame(2, Bytes(7, 0)), {bad_frame, disconnected}},
        {"keyboard length 8 with 11 bytes",
         [] {
             Bytes b = frame(1, Bytes(8, 0));
             b.resize(b.size() + 3);
             return b;
         }(),
         {bad_frame, disconnected}},
        {"magic 0x4C",
         [] {
             Bytes b = key_a;
             b[0] = 0x4C;
             return b;
         }(),
         {bad_frame, disconnected}},
        {"version 2",
         [] {
             Bytes b = key_a;
             b[1] = 2;
             return b;
         }(),
         {bad_frame, disconnected}},
        {"over 4 KiB", Bytes(4097, 0x4B), {disconnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamClient client;
        writer(client);
        ASSERT_FALSE(client.send_binary(c.message));
        const auto ended = client.read_until_closed();
        EXPECT_TRUE(ended == websocket::error::closed || ended == net::error::eof) << ended.message();
        ASSERT_TRUE(wait_for_events(c.events.size()));
        EXPECT_EQ(take_events(), c.events);
    }
    EXPECT_TRUE(drain().empty());
}

TEST_F(ReportStreamTest, AGoneWorkerEndsTheConnectionWithTwoEvents) {
    receiver_.reset();
    StreamClient client;
    writer(client);
    ASSERT_FALSE(client.send_binary(key_a));
    EXPECT_EQ(client.read_until_closed(), websocket::error::closed);
    ASSERT_TRUE(wait_for_events(2));
    EXPECT_EQ(take_events(), (std::vector<Event>{queue_closed, disconnected}));
    EXPECT_EQ(counters_->depth.load(), 0U);
}

TEST_F(ReportStreamTest, OnlyLoopbackPeersOfTheAppsOwnOriginAreServed) {
    struct Case {
        const char* name;
        std::optional<std::string> origin;
        std::string local_address;
        const char* log;  // null: served
    };
    const Case cases[] = {
        {"another loopback address", std::nullopt, "127.0.0.2", "hid stream rejected non-local peer"},
        {"a foreign page", "http://evil.example", "127.0.0.1", "hid stream websocket accept failed"},
        {"an opaque origin", "null", "127.0.0.1", "hid stream websocket accept failed"},
        {"the app's own page", std::string(app_origin), "127.0.0.1", nullptr},
        {"a program without an origin", std::nullopt, "127.0.0.1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::testing::CapturedLog log;
        StreamClient client;
        const auto handshake = client.connect(port(), c.origin, c.local_address);
        if (c.log == nullptr) {
            ASSERT_FALSE(handshake) << handshake.message();
            ASSERT_FALSE(client.send_text(token()));
            ASSERT_FALSE(client.close());
            ASSERT_TRUE(wait_for_events(1));
            EXPECT_EQ(take_events(), std::vector<Event>{disconnected});
            continue;
        }
        EXPECT_TRUE(handshake);
        const auto refused = log.wait_for(c.log, 10s);
        ASSERT_TRUE(refused);
        if (c.local_address != "127.0.0.1") {
            EXPECT_EQ(refused->field("addr"), c.local_address);
        }
        expect_writer_served();
    }
}

TEST_F(ReportStreamTest, StoppingEndsAConnectedWriterPromptlyWithoutAnEvent) {
    log::testing::CapturedLog log;
    StreamClient client;
    writer(client);
    ASSERT_TRUE(log.wait_for("hid stream writer connected", 10s));
    const auto started = std::chrono::steady_clock::now();
    auto stopped = std::async(std::launch::async, [this] { stop(); });
    EXPECT_EQ(client.read_until_closed(), websocket::error::closed);
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    // Generous: the handler looks at the flag every 250 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(log.find("hid stream server exited"));
    EXPECT_TRUE(take_events().empty());
}

TEST_F(ReportStreamTest, StoppingWithoutAClientWakesTheAccept) {
    log::testing::CapturedLog log;
    const std::uint16_t old_port = port();
    auto stopped = std::async(std::launch::async, [this] { stop(); });
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(log.find("hid stream server exited"));
    StreamClient late;
    EXPECT_TRUE(late.connect(old_port));
}

// A local process that opens connections and sends nothing must not keep the web app out: the
// writer is served while they wait, and beyond the stream's places the longest waiting go first.
TEST_F(ReportStreamTest, SilentConnectionsNeverKeepTheWriterOut) {
    struct Case {
        const char* name;
        bool handshake;  // the silent ones finish their WebSocket handshake before falling silent
        std::size_t silent;
    };
    const Case cases[] = {
        {"before the handshake, with a place to spare", false, waiting_connection_limit - 1},
        {"after the handshake, with a place to spare", true, waiting_connection_limit - 1},
        {"before the handshake, fifty of them", false, 50},
        {"after the handshake, fifty of them", true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopen(patient_stream(clock_));
        log::testing::CapturedLog log;
        std::vector<std::unique_ptr<SilentSocket>> sockets;
        std::vector<std::unique_ptr<StreamClient>> clients;
        std::vector<std::string> peers;
        for (std::size_t i = 0; i < c.silent; ++i) {
            if (c.handshake) {
                clients.push_back(std::make_unique<StreamClient>());
                ASSERT_FALSE(clients.back()->connect(port()));
                peers.push_back(peer_of(clients.back()->local_port()));
            } else {
                sockets.push_back(std::make_unique<SilentSocket>(port()));
                peers.push_back(peer_of(sockets.back()->local_port()));
            }
        }
        expect_writer_served();

        // The writer took a place too; no silent one reached the end of its wait. The first drop
        // is logged, the others of the same interval are not.
        const std::size_t dropped = c.silent + 1 > waiting_connection_limit ? c.silent + 1 - waiting_connection_limit
                                                                            : 0;
        EXPECT_EQ(peers_of(log.find_all("hid stream dropped waiting connection")),
                  std::vector<std::string>(
                      peers.begin(), peers.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(dropped, 1))));
        EXPECT_FALSE(log.find("hid stream token read failed"));
        EXPECT_FALSE(log.find("hid stream websocket accept failed"));
        if (c.handshake) {
            // The newest silent one was waiting all along and may still become the writer.
            expect_served(*clients.back());
        }
    }
}

TEST_F(ReportStreamTest, BeyondItsPlacesEachNewcomerClosesTheLongestWaitingAtOnce) {
    reopen(patient_stream(clock_));
    log::testing::CapturedLog log;
    constexpr std::size_t extra = 3;
    std::vector<std::unique_ptr<StreamClient>> clients;
    std::vector<std::string> peers;
    for (std::size_t i = 0; i < waiting_connection_limit + extra; ++i) {
        clients.push_back(std::make_unique<StreamClient>());
        ASSERT_FALSE(clients.back()->connect(port()));
        peers.push_back(peer_of(clients.back()->local_port()));
    }
    // With a token wait of a minute, a close within the client's deadline is the drop.
    for (std::size_t i = 0; i < extra; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(clients[i]->read_until_closed(), net::error::timed_out);
    }
    EXPECT_EQ(peers_of(log.find_all("hid stream dropped waiting connection")), std::vector<std::string>{peers[0]});
    EXPECT_FALSE(log.find("hid stream token read failed"));
    // The one that waited longest of those left is still served.
    ASSERT_FALSE(clients[extra]->send_text(token()));
    ASSERT_FALSE(clients[extra]->close());
    ASSERT_TRUE(wait_for_events(1));
    EXPECT_EQ(peers_of(log.find_all("hid stream writer connected")), std::vector<std::string>{peers[extra]});
}

TEST_F(ReportStreamTest, AFloodFromAnotherUserPushesOutOnlyItsOwnConnections) {
    StreamOptions options = patient_stream(clock_);
    const auto lookups = std::make_shared<std::atomic<std::size_t>>(0);
    options.peer_owner = [lookups](platform::NativeHandle) -> std::optional<std::uint32_t> {
        return lookups->fetch_add(1) == 0 ? 1000U : 2000U;  // the first connection is the real client's
    };
    reopen(std::move(options));
    StreamClient real;
    ASSERT_FALSE(real.connect(port()));
    constexpr std::size_t flood = 3 * waiting_connection_limit;
    std::vector<std::unique_ptr<SilentSocket>> silent;
    for (std::size_t i = 0; i < flood; ++i) silent.push_back(std::make_unique<SilentSocket>(port()));
    // Each newcomer past the places closed the flood's own longest-waiting connection; the last
    // one closed tells that every newcomer was taken in.
    const std::size_t dropped = flood + 1 - waiting_connection_limit;
    ASSERT_TRUE(silent[dropped - 1]->closed_by_server());
    expect_served(real);  // the real client kept its place
}

TEST_F(ReportStreamTest, DroppedConnectionsAreLoggedOncePerInterval) {
    reopen(patient_stream(clock_));
    log::testing::CapturedLog log;
    std::vector<std::unique_ptr<SilentSocket>> silent;
    const auto connect_and_await_drop = [&](std::size_t newcomers) {
        for (std::size_t i = 0; i < newcomers; ++i) silent.push_back(std::make_unique<SilentSocket>(port()));
        // the newest drop is the connection this many places back from the newest
        ASSERT_TRUE(silent[silent.size() - waiting_connection_limit - 1]->closed_by_server());
    };
    connect_and_await_drop(waiting_connection_limit + 5);
    const auto first = log.find_all("hid stream dropped waiting connection");
    ASSERT_EQ(first.size(), 1U) << "five drops, one line";
    EXPECT_EQ(first[0].field("peer"), peer_of(silent[0]->local_port()));
    EXPECT_EQ(first[0].field("unlogged"), "0");

    clock_.advance(dropped_log_interval - 1ms);
    connect_and_await_drop(1);
    EXPECT_EQ(log.find_all("hid stream dropped waiting connection").size(), 1U);
    clock_.advance(1ms);
    connect_and_await_drop(1);
    const auto after = log.find_all("hid stream dropped waiting connection");
    ASSERT_EQ(after.size(), 2U);
    EXPECT_EQ(after[1].field("unlogged"), "5") << "the drops in between are counted";
}

TEST_F(ReportStreamTest, SilentConnectionsSideBySideEachEndAfterTheTokenWait) {
    log::testing::CapturedLog log;
    constexpr std::size_t each = waiting_connection_limit / 2;
    std::vector<std::unique_ptr<SilentSocket>> sockets;
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (std::size_t i = 0; i < each; ++i) {
        sockets.push_back(std::make_unique<SilentSocket>(port()));
        clients.push_back(std::make_unique<StreamClient>());
        ASSERT_FALSE(clients.back()->connect(port()));
    }
    for (std::size_t i = 0; i < each; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sockets[i]->closed_by_server());
        EXPECT_NE(clients[i]->read_until_closed(), net::error::timed_out);
    }
    // Each was logged before its socket closed.
    for (const char* message : {"hid stream websocket accept failed", "hid stream token read failed"}) {
        SCOPED_TRACE(message);
        const auto ended = log.find_all(message);
        EXPECT_EQ(ended.size(), each);
        for (const auto& event : ended) EXPECT_EQ(event.field("error"), "timed out");
    }
    EXPECT_FALSE(log.find("hid stream dropped waiting connection"));
    expect_writer_served();
}

TEST_F(ReportStreamTest, AmongConnectionsWaitingSideBySideOnlyTheTokenMakesAWriter) {
    log::testing::CapturedLog log;
    std::vector<std::unique_ptr<StreamClient>> refused;
    std::vector<std::string> refused_peers;
    for (std::size_t i = 0; i < std::size(bad_first_messages); ++i) {
        refused.push_back(std::make_unique<StreamClient>());
        ASSERT_FALSE(refused.back()->connect(port()));
        refused_peers.push_back(peer_of(refused.back()->local_port()));
    }
    StreamClient real;
    ASSERT_FALSE(real.connect(port()));
    const std::string real_peer = peer_of(real.local_port());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(bad_first_messages[i].name);
        ASSERT_FALSE(bad_first_messages[i].send(*refused[i], token()));
    }
    ASSERT_FALSE(real.send_text(token()));
    ASSERT_FALSE(real.send_binary(key_a));
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(bad_first_messages[i].name);
        EXPECT_NE(refused[i]->read_until_closed(), net::error::timed_out);
        // The stream may close the socket before its handler logs why.
        const std::string_view logged = bad_first_messages[i].log;
        const auto alike = std::ranges::count(bad_first_messages, logged, &BadFirstMessage::log);
        EXPECT_THAT(peers_of(log.wait_for_all(logged, static_cast<std::size_t>(alike), 10s)),
                    ::testing::Contains(refused_peers[i]));
    }
    ASSERT_FALSE(real.close());
    ASSERT_TRUE(wait_for_events(1));
    EXPECT_EQ(take_events(), std::vector<Event>{disconnected});
    EXPECT_EQ(peers_of(log.find_all("hid stream writer connected")), std::vector<std::string>{real_peer});
    const auto reports = drain();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].bytes, Bytes(key_a.begin() + 4, key_a.end()));
}

// The writer keeps the stream until it ends, whether the next client presented the token while
// it streamed or only connected then; the next one's reports follow all of the first's.
TEST_F(ReportStreamTest, ASecondWriterWaitsUntilTheFirstEnds) {
    for (const bool token_while_first_streams : {true, false}) {
        SCOPED_TRACE(token_while_first_streams ? "token presented while the first streams"
                                               : "connected while the first streams");
        log::testing::CapturedLog log;
        StreamClient first;
        StreamClient second;
        std::future<beast::error_code> second_connected;
        if (token_while_first_streams) {
            ASSERT_FALSE(second.connect(port()));
        }
        writer(first);
        const std::string first_peer = peer_of(first.local_port());
        ASSERT_TRUE(log.wait_for("hid stream writer connected", 10s));
        if (token_while_first_streams) {
            ASSERT_FALSE(second.send_text(token()));
            ASSERT_TRUE(log.wait_for("hid stream writer queued", 10s));
            ASSERT_FALSE(second.send_binary(key(5)));
        } else {
            second_connected = std::async(std::launch::async, [&] { return second.connect(port()); });
        }
        ASSERT_FALSE(first.send_binary(key(4)));
        ASSERT_FALSE(first.send_binary(key(6)));
        ASSERT_FALSE(first.close());
        if (!token_while_first_streams) {
            ASSERT_FALSE(second_connected.get());
            ASSERT_FALSE(second.send_text(token()));
            ASSERT_FALSE(second.send_binary(key(5)));
        }
        const std::string second_peer = peer_of(second.local_port());
        ASSERT_FALSE(second.close());
        ASSERT_TRUE(wait_for_events(2));
        EXPECT_EQ(take_events(), (std::vector<Event>{disconnected, disconnected}));
        EXPECT_EQ(peers_of(log.find_all("hid stream writer connected")),
                  (std::vector<std::string>{first_peer, second_peer}));
        std::vector<std::uint8_t> usages;
        for (const auto& report : drain()) usages.push_back(report.bytes.at(2));
        EXPECT_EQ(usages, (std::vector<std::uint8_t>{4, 6, 5}));
    }
}

TEST_F(ReportStreamTest, StoppingEndsAQueuedWriterAsWellWithoutAnEvent) {
    log::testing::CapturedLog log;
    StreamClient first;
    StreamClient second;
    ASSERT_FALSE(second.connect(port()));
    writer(first);
    ASSERT_TRUE(log.wait_for("hid stream writer connected", 10s));
    ASSERT_FALSE(second.send_text(token()));
    ASSERT_TRUE(log.wait_for("hid stream writer queued", 10s));
    auto stopped = std::async(std::launch::async, [this] { stop(); });
    EXPECT_EQ(first.read_until_closed(), websocket::error::closed);
    EXPECT_EQ(second.read_until_closed(), websocket::error::closed);
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(log.find("hid stream server exited"));
    EXPECT_TRUE(take_events().empty());
}

}  // namespace
}  // namespace vokta::hid_stream::testing
