// The LAN server over real sockets on loopback: its route table, the token rules of the ping and
// the iOS reports, and the bounds on heads, bodies and request threads, timed by a fake clock.
#include "desktop/lan/services/lan_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "core/api/signing.hpp"
#include "desktop/lan/services/lan_server_routes.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lan_upload {
namespace {

using testing::kPhone;
using testing::LanServerTest;
using testing::RawClient;
using vokta::testing::eventually;
using namespace std::chrono_literals;

class LanServerRoutes : public LanServerTest {};

TEST_F(LanServerRoutes, AnswerByMethodAndExactPath) {
    struct Case {
        const char* method;
        const char* target;
        unsigned status;
        const char* content_type;  // "" when none
    };
    const Case cases[] = {
        {"GET", "/", 200, "text/html; charset=utf-8"},
        {"GET", "/?t=abc", 200, "text/html; charset=utf-8"},
        {"GET", "/ios-check", 200, "text/html; charset=utf-8"},
        {"GET", "/favicon.ico", 204, ""},
        {"GET", "/ios-check/", 404, ""},
        {"GET", "/api/upload", 404, ""},
        {"GET", "/API/PING", 404, ""},
        {"GET", "/%61pi/ping", 404, ""},
        {"HEAD", "/", 404, ""},
        {"PUT", "/api/upload", 404, ""},
        {"POST", "/", 404, ""},
    };
    for (const Case& c : cases) {
        const auto answer = request(c.method, c.target);
        ASSERT_TRUE(answer) << c.method << " " << c.target;
        EXPECT_EQ(answer->status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(answer->header("Content-Type").value_or(""), c.content_type) << c.method << " " << c.target;
        if (c.status == 404 || c.status == 204) {
            EXPECT_EQ(answer->body, "") << c.target;
        }
    }
    EXPECT_EQ(request("GET", "/ios-check")->header("Cache-Control"), "no-store");
    EXPECT_EQ(request("GET", "/")->header("Cache-Control"), std::nullopt);
    EXPECT_THAT(request("GET", "/")->body, ::testing::HasSubstr("/api/upload?t="));
    EXPECT_THAT(request("GET", "/ios-check")->body, ::testing::HasSubstr("/api/ios-check"));
}

TEST_F(LanServerRoutes, PingAdmitsOnlyALiveUploadToken) {
    const std::string upload = new_session(TokenKind::upload);
    const std::string check = new_session(TokenKind::ios_check);
    struct Case {
        std::string target;
        unsigned status;
    };
    const Case cases[] = {
        {"/api/ping", 401},
        {"/api/ping?t=", 401},
        {"/api/ping?T=" + upload, 401},
        {"/api/ping?t=" + check, 401},
        {"/api/ping?t=" + upload.substr(0, 31), 401},
        {"/api/ping?x=1&t=" + upload, 200},
    };
    for (const Case& c : cases) {
        const auto answer = request("GET", c.target);
        ASSERT_TRUE(answer) << c.target;
        EXPECT_EQ(answer->status, c.status) << c.target;
        EXPECT_EQ(answer->header("Content-Type"), "application/json") << c.target;
        EXPECT_EQ(answer->body, c.status == 200 ? R"({"ok":true})" : R"({"ok":false,"code":"lan_token_invalid"})")
            << c.target;
    }
    const auto connected = events_named(kLanUploadEvent);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].payload, R"({"phase":"connected","token":")" + upload + "\"}");

    // One second past its 900 the token is refused, and gone from the table.
    clock.advance(900s);
    EXPECT_EQ(request("GET", "/api/ping?t=" + upload)->status, 401);
    EXPECT_EQ(state->token_count(TokenKind::upload), 0u);
    EXPECT_EQ(events_named(kLanUploadEvent).size(), 1u);
}

TEST_F(LanServerRoutes, IosReportsWithAndWithoutToken) {
    const std::string check = new_session(TokenKind::ios_check);
    const std::string upload = new_session(TokenKind::upload);
    const std::string report = R"({"kind":"touchstart","count":1,"t":5,"dir":"x"})";

    for (const char* target : {"/api/ios-check", "/api/ios-check?t="}) {
        const auto answer = request("POST", target, report);
        ASSERT_TRUE(answer) << target;
        EXPECT_EQ(answer->status, 200) << target;
        EXPECT_EQ(answer->body, R"({"ok":true,"paired":false})") << target;
    }
    EXPECT_TRUE(events_named(kIosCheckEvent).empty());
    // Unpaired reports stay under their own key in the trace.
    EXPECT_THAT(traces(), ::testing::Each(R"({"report":{"count":1,"dir":"x","kind":"touchstart","t":5}})"));

    const auto paired = request("POST", "/api/ios-check?t=" + check, report);
    EXPECT_EQ(paired->body, R"({"ok":true,"paired":true})");
    const auto forwarded = events_named(kIosCheckEvent);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].payload, json::to_string(json::Value{{"payload", report}, {"token", check}}));
    EXPECT_EQ(traces().back(), report);

    // Another kind's token is refused before the body is read: the answer comes with none sent.
    RawClient refused(port);
    refused.send(head("POST", "/api/ios-check?t=" + upload, 100));
    const auto answer = refused.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(events_named(kIosCheckEvent).size(), 1u);
    EXPECT_EQ(traces().size(), 3u);
}

TEST_F(LanServerRoutes, IosReportBodiesAreCutAndCheckedAsText) {
    const std::string check = new_session(TokenKind::ios_check);
    struct Case {
        const char* label;
        std::string body;
        std::string payload;
    };
    const std::string long_text(65536, 'a');
    const std::string split = std::string(65535, 'b') + "\xC3\xA9";
    const Case cases[] = {
        {"cut at 65536 bytes", long_text + "tail", long_text},
        {"a cut through a character", split, ""},
        {"not UTF-8", "\xFF\xFE", ""},
        {"Chinese text", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        const std::size_t before = events_named(kIosCheckEvent).size();
        const auto answer = request("POST", "/api/ios-check?t=" + check, c.body);
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, 200) << c.label;
        const auto forwarded = events_named(kIosCheckEvent);
        ASSERT_EQ(forwarded.size(), before + 1) << c.label;
        EXPECT_TRUE(json::parse(forwarded.back().payload)->at("payload") == c.payload) << c.label;
    }
}

TEST_F(LanServerRoutes, TokenlessReportsAreLimitedToFiftyASecond) {
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(request("POST", "/api/ios-check", "{}")->status, 200) << i;
    }
    const auto limited = request("POST", "/api/ios-check", "{}");
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->body, R"({"ok":false,"code":"lan_rate_limited"})");
    // A paired page is never limited.
    EXPECT_EQ(request("POST", "/api/ios-check?t=" + new_session(TokenKind::ios_check), "{}")->status, 200);
    EXPECT_EQ(traces().size(), 51u);
    clock.advance(1s);
    EXPECT_EQ(request("POST", "/api/ios-check", "{}")->status, 200);
}

class LanServerBounds : public LanServerTest {};

TEST_F(LanServerBounds, AHeadOverEightKibGets431) {
    struct Case {
        std::size_t filler;
        unsigned status;
    };
    for (const Case& c : {Case{7000, 200}, Case{9000, 431}}) {
        RawClient client(port);
        client.send("GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(c.filler, 'f') + "\r\n\r\n");
        const auto answer = client.answer();
        ASSERT_TRUE(answer) << c.filler;
        EXPECT_EQ(answer->status, c.status) << c.filler;
    }
}

TEST_F(LanServerBounds, AHeadNotDoneInTenSecondsIsClosed) {
    RawClient slow(port);
    slow.send("GET /api/ping?t=x HTTP/1.1\r\nHost: ");
    ASSERT_TRUE(eventually([&] { return server->pending_heads() == 1; }));
    clock.advance(9999ms);
    EXPECT_FALSE(slow.read_to_end(200ms).has_value()) << "still waiting before ten seconds";
    clock.advance(1ms);
    EXPECT_TRUE(slow.closed_silently(5s));
    // Others are served throughout.
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

// The server's thread sleeps while nothing is due: it sets a wake for a head still coming and
// lets it go once the head is closed; a request served meanwhile needs none.
TEST_F(LanServerBounds, ItsThreadSetsAWakeOnlyWhileADeadlineIsPending) {
    EXPECT_TRUE(eventually([&] { return !server->deadline_wake_set(); })) << "idle from the start";
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
    EXPECT_TRUE(eventually([&] { return server->active_requests() == 0 && !server->deadline_wake_set(); }));
    RawClient slow(port);
    slow.send("GET / HTTP/1.1\r\nHost: ");
    // The head is counted before its wake is set.
    ASSERT_TRUE(eventually([&] { return server->pending_heads() == 1 && server->deadline_wake_set(); }));
    clock.advance(10s);
    EXPECT_TRUE(slow.closed_silently(5s));
    EXPECT_TRUE(eventually([&] { return !server->deadline_wake_set(); }));
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

TEST_F(LanServerBounds, ABodyQuietForFifteenSecondsFails) {
    const std::string token = new_session(TokenKind::upload);
    RawClient client(port);
    client.send(head("POST", "/api/upload?t=" + token + "&name=a.png", 10));
    client.send("12345");
    ASSERT_TRUE(eventually([&] { return events_named(kLanUploadEvent).size() == 1; }));
    clock.advance(14s);
    EXPECT_FALSE(client.read_to_end(200ms).has_value());
    // The idle time counts from the last piece read, which may have come just after the event.
    clock.advance(16s);
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, R"({"ok":false,"code":"lan_read_failed"})");
    EXPECT_EQ(events_named(kLanUploadEvent).back().payload,
              R"({"phase":"error","token":")" + token + R"(","code":"lan_read_failed"})");
    EXPECT_TRUE(uploader->calls().empty());
}

// Sixteen requests at once are served; the seventeenth is told the server is busy. Four of them
// hold upload bodies, the other twelve wait for one of those turns. They come from two phones,
// eight each, as one address has no more.
TEST_F(LanServerBounds, SeventeenRequestsAtOnceGetA503) {
    uploader->hold();
    const std::string token = new_session(TokenKind::upload);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<RawClient>(port, i < 8 ? "127.0.0.2" : "127.0.0.3"));
        held.back()->send(head("POST", "/api/upload?t=" + token, 1) + "x");
    }
    ASSERT_TRUE(eventually([&] { return server->active_requests() == 16 && uploader->waiting() == 4; }));
    const auto busy = request("GET", "/favicon.ico");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->body, R"({"ok":false,"code":"lan_server_busy"})");

    uploader->release();
    for (auto& client : held) {
        const auto answer = client->answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    EXPECT_TRUE(eventually([&] { return server->active_requests() == 0; }));
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

// One address has eight request places at once: its ninth request is told the server is busy
// while another phone is served.
TEST_F(LanServerBounds, OneAddressHoldsEightRequestsAtOnce) {
    uploader->hold();
    const std::string token = new_session(TokenKind::upload);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawClient>(port, "127.0.0.2"));
        held.back()->send(head("POST", "/api/upload?t=" + token, 1) + "x");
    }
    ASSERT_TRUE(eventually([&] { return server->active_requests() == 8 && uploader->waiting() == 4; }));
    RawClient ninth(port, "127.0.0.2");
    ninth.send(head("GET", "/favicon.ico", 0));
    const auto busy = ninth.answer();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->body, R"({"ok":false,"code":"lan_server_busy"})");
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
    uploader->release();
    for (auto& client : held) EXPECT_EQ(client->answer()->status, 200);
}

TEST_F(LanServerBounds, AFifthUploadWaitsThirtySecondsForATurn) {
    uploader->hold();
    const std::string token = new_session(TokenKind::upload);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        held.back()->send(head("POST", "/api/upload?t=" + token, 1) + "x");
    }
    ASSERT_TRUE(eventually([&] { return uploader->waiting() == 4; }));

    RawClient fifth(port);
    fifth.send(head("POST", "/api/upload?t=" + token + "&name=fifth.png", 1) + "x");
    ASSERT_TRUE(eventually([&] { return server->waiting_uploads() == 1; }));
    clock.advance(29999ms);
    EXPECT_FALSE(fifth.read_to_end(100ms).has_value());
    clock.advance(1ms);
    const auto refused = fifth.answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->body, R"({"ok":false,"code":"lan_server_busy"})");
    EXPECT_EQ(events_named(kLanUploadEvent).back().payload,
              R"({"phase":"error","token":")" + token + R"(","code":"lan_server_busy"})");

    uploader->release();
    for (auto& client : held) EXPECT_EQ(client->answer()->status, 200);
    EXPECT_EQ(uploader->calls().size(), 4u);
}

TEST_F(LanServerBounds, ATurnFreedInTimeLetsTheWaitingUploadIn) {
    uploader->hold();
    const std::string token = new_session(TokenKind::upload);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_unique<RawClient>(port));
        held.back()->send(head("POST", "/api/upload?t=" + token, 1) + "x");
    }
    ASSERT_TRUE(eventually([&] { return uploader->waiting() == 4 && server->waiting_uploads() == 1; }));
    clock.advance(29s);
    uploader->release();
    for (auto& client : held) EXPECT_EQ(client->answer()->status, 200);
    EXPECT_EQ(uploader->calls().size(), 5u);
}

TEST_F(LanServerBounds, StoppingEndsWaitingConnections) {
    const std::string token = new_session(TokenKind::upload);
    RawClient head_only(port);
    head_only.send("GET / HTTP/1.1\r\n");
    RawClient body_missing(port);
    body_missing.send(head("POST", "/api/upload?t=" + token, 10));
    ASSERT_TRUE(eventually([&] { return server->active_requests() == 1; }));
    server->stop();
    EXPECT_TRUE(head_only.read_to_end(5s).has_value());
    EXPECT_TRUE(body_missing.read_to_end(5s).has_value());
    EXPECT_EQ(server->active_requests(), 0u);
}

// Peers that try to exhaust the server, each from addresses of their own beside the phone's.
// On the system clock the thread sleeps until the next deadline itself: with a tick of an hour,
// a head still closes at its time and accepting still resumes after its rest.
class LanServerOnTheSystemClock : public LanServerTest {
protected:
    void SetUp() override {
        server_clock = &platform::system_monotonic_clock();
        ServerLimits limits;
        limits.head_time = 300ms;
        limits.tick = 1h;
        // long enough to be seen resting on a loaded machine (100 ms went by unseen)
        limits.accept_pause = 3s;
        start(limits);
    }
};

TEST_F(LanServerOnTheSystemClock, AHeadPastItsTimeIsClosedWithoutATick) {
    RawClient slow(port);
    slow.send("GET / HTTP/1.1\r\nHost: ");
    EXPECT_TRUE(slow.closed_silently(10s));
    EXPECT_TRUE(eventually([&] { return server->pending_heads() == 0 && !server->deadline_wake_set(); }));
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

TEST_F(LanServerOnTheSystemClock, AcceptingResumesAfterItsRestWithoutATick) {
    RawClient first(port, kPhone, RawClient::Connect::later);
    // Served once first: the server's own call on the clock is then checked by the sanitizer
    // build's type checker while descriptors are left (its check needs a pipe, and with none
    // left it reports the call on a clock it has not seen yet as a call on a bad object).
    const auto open_before = platform::open_file_count();
    ASSERT_TRUE(open_before);
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
    // The server closes its side of that exchange on its own thread: a descriptor it frees after
    // the run-out would let the newcomer in.
    ASSERT_TRUE(eventually([&] {
        const auto open = platform::open_file_count();
        return open && *open == *open_before;
    }));
    {
        const testing::DescriptorsRunOut run_out;
        first.connect();
        EXPECT_TRUE(first.closed_silently(5s));
        ASSERT_TRUE(eventually([&] { return !server->accepting(); }));
    }
    EXPECT_TRUE(eventually([&] { return server->accepting(); }));
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

class LanServerExhaustion : public LanServerTest {
protected:
    static std::string peer(int index) { return "127.0.0." + std::to_string(2 + index); }
};

// Connections that never finish their head are held at most sixteen per address: a newer one
// puts out the oldest of its address, and the phone is served throughout.
TEST_F(LanServerExhaustion, IdleHeadsAreHeldOnlySixteenPerAddress) {
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawClient>(port, peer(0)));
        idle.back()->send("GET / HTTP/1.1\r\nHost: ");
    }
    ASSERT_TRUE(eventually([&] { return server->pending_heads() == 16; })) << server->pending_heads() << " heads held";
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_TRUE(idle[i]->closed_silently(5s)) << i;
    }
    EXPECT_EQ(request("GET", "/")->status, 200);
    for (std::size_t i = 24; i < idle.size(); ++i) {
        idle[i]->send("x\r\n\r\n");
        const auto answer = idle[i]->answer();
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->status, 200) << i;
        idle[i].reset();
    }
}

// Sixty-four heads are held in all; when they are, a newcomer puts out the oldest head of an
// address holding the most, so that a flood from ten addresses never ends the phone's own slow
// head.
TEST_F(LanServerExhaustion, IdleHeadsAreHeldOnlySixtyFourInAllAndTheFloodLosesItsOwn) {
    RawClient slow_phone(port);
    slow_phone.send("GET / HTTP/1.1\r\nHost: ");
    ASSERT_TRUE(eventually([&] { return server->pending_heads() == 1; }));
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int address = 0; address < 10; ++address) {
        for (int i = 0; i < 10; ++i) {
            flood.push_back(std::make_unique<RawClient>(port, peer(address)));
            flood.back()->send("GET / HTTP/1.1\r\nHost: ");
        }
    }
    const auto closed = [&] {
        return std::count_if(flood.begin(), flood.end(),
                             [](auto& client) { return client->read_to_end(1ms).has_value(); });
    };
    ASSERT_TRUE(eventually([&] { return server->pending_heads() == 64 && closed() == 37; }))
        << server->pending_heads() << " heads held, " << closed() << " of the flood closed";
    slow_phone.send("x\r\n\r\n");
    const auto answer = slow_phone.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::size_t served = 0;
    for (auto& client : flood) {
        if (!client->try_send("x\r\n\r\n")) continue;
        const auto kept = client->answer(5s);
        if (kept && kept->status == 200) ++served;
        client.reset();
    }
    EXPECT_EQ(served, 63u);
}

// With no descriptor left, a newcomer is taken with the one the server keeps spare and closed, so
// the phone hears at once; then accepting rests 100 ms on the clock instead of trying again and
// again, and resumes by itself.
TEST_F(LanServerExhaustion, OutOfDescriptorsANewcomerIsClosedAndAcceptingRests) {
    RawClient first(port, kPhone, RawClient::Connect::later);
    RawClient second(port, kPhone, RawClient::Connect::later);
    {
        const testing::DescriptorsRunOut run_out;
        first.connect();
        EXPECT_TRUE(first.closed_silently(5s));
        ASSERT_TRUE(eventually([&] { return !server->accepting(); }));
    }
    second.connect();
    second.send(head("GET", "/", 0));
    EXPECT_FALSE(second.read_to_end(200ms).has_value()) << "answered while accepting rests";
    clock.advance(100ms);
    const auto answer = second.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(request("GET", "/favicon.ico")->status, 204);
}

// Reports nobody paired that send one byte every five seconds: at most four from one address and
// eight in all are read, the rest hear 429 before their body; the phone's pages are served all the
// while; and each report read ends when its whole-body time is up, however steadily it trickles.
TEST_F(LanServerExhaustion, TrickledReportsLeaveRequestPlacesAndEndInTime) {
    struct Case {
        const char* label;
        int addresses;
        std::size_t read;
    };
    const Case cases[] = {
        {"from one address", 1, 4},
        {"from twenty addresses", 20, 8},
    };
    for (const Case& c : cases) {
        const auto trickle = [&](int index) {
            auto client = std::make_unique<RawClient>(port, peer(index % c.addresses));
            client->send(head("POST", "/api/ios-check", 100) + "{");
            return client;
        };
        std::vector<std::unique_ptr<RawClient>> reading;
        for (std::size_t i = 0; i < c.read; ++i) reading.push_back(trickle(static_cast<int>(i)));
        ASSERT_TRUE(eventually([&] { return server->bodies_being_read() == c.read; })) << c.label;
        for (auto i = static_cast<int>(c.read); i < 20; ++i) {
            const auto answer = trickle(i)->answer();
            ASSERT_TRUE(answer) << c.label << ": trickler " << i << " is being read";
            EXPECT_EQ(answer->status, 429) << c.label;
            EXPECT_EQ(answer->body, R"({"ok":false,"code":"lan_rate_limited"})") << c.label;
        }

        // Four rounds of five seconds, with a byte in each, pass the fifteen a body may take.
        for (int round = 0; round < 4; ++round) {
            const auto page = request("GET", "/");
            ASSERT_TRUE(page) << c.label << " round " << round;
            EXPECT_EQ(page->status, 200) << c.label << " round " << round;
            clock.advance(5s);
            for (auto& trickler : reading) (void)trickler->try_send("1");
        }
        for (auto& trickler : reading) {
            const auto answer = trickler->answer();
            ASSERT_TRUE(answer) << c.label << ": a trickled report still read after 20 s";
            EXPECT_EQ(answer->status, 200) << c.label;
            trickler.reset();
        }
        ASSERT_TRUE(eventually([&] { return server->active_requests() == 0; })) << c.label;
    }
}

// An upload that keeps sending one byte every five seconds fails once its body has taken fifteen
// seconds (and a little for its length), not when it stops.
TEST_F(LanServerExhaustion, ATrickledUploadFailsAtItsWholeBodyTime) {
    const std::string token = new_session(TokenKind::upload);
    RawClient client(port);
    client.send(head("POST", "/api/upload?t=" + token, 100) + "1");
    ASSERT_TRUE(eventually([&] { return server->bodies_being_read() == 1; }));
    for (int round = 0; round < 2; ++round) {
        clock.advance(5s);
        ASSERT_TRUE(client.try_send("1"));
    }
    clock.advance(4999ms);
    EXPECT_FALSE(client.read_to_end(200ms).has_value()) << "ended before its fifteen seconds";
    ASSERT_TRUE(client.try_send("1"));
    clock.advance(1s);
    const auto answer = client.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, R"({"ok":false,"code":"lan_read_failed"})");
    EXPECT_TRUE(uploader->calls().empty());
}

// A download read a little every five seconds is cut once it has taken fifteen seconds and a
// second for each 64 KiB of the package, instead of holding its request thread for as long as
// the reader likes.
TEST_F(LanServerExhaustion, ASlowlyReadDownloadIsCutAtItsWholeTime) {
    const vokta::testing::ScratchFolder folder;
    const std::string apk = std::string("PK\x03\x04", 4) + std::string(16 * 1024 * 1024, 'z');
    const auto path = folder.path() / "vokta.apk";
    vokta::testing::write_file(path, apk);
    {
        const std::scoped_lock lock(mutex);
        package.candidates = {path};
        package.app.sha256 = core::api::signing::sha256_hex(apk);
    }
    RawClient reader(port, kPhone, RawClient::Connect::later);
    reader.keep_receive_buffer(64 * 1024);
    reader.connect();
    reader.send(head("GET", "/app/vokta.apk", 0));
    // The package's whole time is 15 s + 256 s; 60 rounds are 300 s. What the connection still
    // holds when it is cut comes after.
    std::size_t received = 0;
    bool ended = false;
    for (int round = 0; round < 60 && !ended; ++round) {
        const auto piece = reader.read_some(64 * 1024, 2s);
        ended = !piece;
        received += piece ? piece->size() : 0;
        clock.advance(5s);
    }
    const auto rest = ended ? std::optional<std::string>("") : reader.read_to_end();
    ASSERT_TRUE(rest) << "still being sent";
    EXPECT_LT(received + rest->size(), apk.size());
}

TEST(LanServerStart, AFailedBindOfThePortFallsBackToOneTheSystemPicks) {
    auto state = std::make_shared<LanUploadState>();
    LanServer first(std::make_shared<LanUploadState>(), {});
    const auto taken = first.start(0, "127.0.0.1");
    ASSERT_TRUE(taken) << taken.error();
    LanServer second(state, {});
    const auto bound = second.start(*taken, "127.0.0.1");
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_NE(*bound, *taken);
    EXPECT_EQ(state->port(), *bound);
    EXPECT_FALSE(second.start(0, "127.0.0.1")) << "once only";

    LanServer unbound(std::make_shared<LanUploadState>(), {});
    const auto refused = unbound.start(0, "not an address");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("bind lan-upload server: ")) << refused.error();
}

}  // namespace
}  // namespace vokta::lan_upload
