#include "testing/phone_app/phone_logic.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::testing::phone_app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view paired_desktop_id = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";

std::string pairing_hi(std::string_view secret) {
    return R"(HI {"bundledAppVersion":"1.4.0","desktopId":")" + std::string(paired_desktop_id) +
           R"(","desktopVersion":"2.0.0","features":[],"protocol":1,"secret":")" + std::string(secret) +
           R"(","uploadPort":8421,"verdict":"compatible"})";
}

struct PhoneLogicTest : ::testing::Test {
    FakeMonotonicClock clock{std::chrono::steady_clock::time_point(100s)};
    PhoneLogic phone{clock};

    void pair(std::string_view secret = "0123456789abcdef0123456789abcdef") {
        phone.hello_with_code("K7M2QX");
        phone.receive(pairing_hi(secret), 8422);
    }
};

// The desktop repeats an unanswered request under the same number; the phone answers the arrival
// the test chose and every later one, or none.
TEST_F(PhoneLogicTest, AnswersCalibrationRequestsOnTheScriptedAttempt) {
    struct Case {
        std::string name;
        CalAnswer answer;
        std::vector<bool> answered;  // per arrival, six in all
    };
    const std::vector<Case> cases = {
        {"first", {1, std::nullopt}, {true, true, true, true, true, true}},
        {"third", {3, std::nullopt}, {false, false, true, true, true, true}},
        {"never", {std::nullopt, std::nullopt}, {false, false, false, false, false, false}},
    };
    std::uint32_t seq = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone.answer_cal("RAW_TEST_START", c.answer);
        ++seq;
        for (std::size_t arrival = 0; arrival < c.answered.size(); ++arrival) {
            const auto request = "CAL s1 " + std::to_string(seq) + " RAW_TEST_START portrait";
            const auto replies = phone.receive(request);
            const auto& recorded = std::get<CalRequest>(phone.inbound().back().message);
            EXPECT_EQ(recorded.attempt, arrival + 1);
            EXPECT_EQ(recorded.detail, "portrait");
            if (c.answered[arrival]) {
                ASSERT_EQ(replies.size(), 1u);
                EXPECT_EQ(replies[0], "ACK s1 " + std::to_string(seq));
            } else {
                EXPECT_TRUE(replies.empty());
            }
        }
    }
    // Other names follow the default rule; a session override acknowledges under another id.
    EXPECT_EQ(phone.receive("CAL s1 40 RAW_TEST_END"), std::vector<std::string>{"ACK s1 40"});
    phone.answer_cal_default({1, "stale"});
    EXPECT_EQ(phone.receive("CAL s1 41 RAW_TEST_END"), std::vector<std::string>{"ACK stale 41"});
    // The same number in another session is a request of its own.
    phone.answer_cal_default({2, std::nullopt});
    EXPECT_TRUE(phone.receive("CAL s2 41 RAW_TEST_END").empty());
}

TEST_F(PhoneLogicTest, ConfirmsCursorContextsAsScripted) {
    const std::string context = "CURSOR_CONTEXT 12 3 single 5 0.00 0.00 1920.50 1080.00 content_v1";
    EXPECT_EQ(phone.receive(context), std::vector<std::string>{"CURSOR_CONTEXT_READY 12 3 5"});

    phone.answer_context({2, -1});
    const std::string next = "CURSOR_CONTEXT 12 4 single 5 0.00 0.00 1920.50 1080.00 content_v1";
    EXPECT_TRUE(phone.receive(next).empty());
    EXPECT_EQ(phone.receive(next), std::vector<std::string>{"CURSOR_CONTEXT_READY 12 4 -1"});

    phone.answer_context({std::nullopt, std::nullopt});
    EXPECT_TRUE(phone.receive("CURSOR_CONTEXT 13 1 single 5 0.00 0.00 1.00 1.00 content_v1").empty());
}

// First pairing, reconnect with the secret it gave, discovery checked with that secret, and the
// desktop refusing the secret later.
TEST_F(PhoneLogicTest, KeepsThePairingTheDesktopGaveAndProvesWithIt) {
    const std::string secret = "0123456789abcdef0123456789abcdef";
    const auto first = phone.hello_with_code("K7M2QX");
    EXPECT_EQ(cut_words(first).arg, "K7M2QX");
    EXPECT_FALSE(phone.linked());
    phone.receive(pairing_hi(secret), 8422);
    ASSERT_TRUE(phone.pairing().has_value());
    EXPECT_TRUE(phone.linked());
    EXPECT_EQ(phone.pairing()->desktop_id, paired_desktop_id);
    EXPECT_EQ(phone.pairing()->secret, secret);
    EXPECT_EQ(phone.pairing()->upload_port, 8421);

    const auto again = phone.hello_trusted();
    const auto reconnect = json::parse(cut_words(again).rest);
    EXPECT_EQ(reconnect->at("secret"), secret);

    EXPECT_TRUE(phone.discover("abc").starts_with("VTDISCOVER/1 "));
    const std::string answer = R"(VTHERE/1 {"cursorPort":9100,"desktopId":")" + std::string(paired_desktop_id) +
                               R"(","nonce":"abc","proof":")" +
                               discovery_proof(secret, paired_desktop_id, 9100, 8421, "abc") +
                               R"(","uploadPort":8421})";
    phone.receive(answer, 8422);
    EXPECT_TRUE(std::get<DiscoveryAnswer>(phone.inbound().back().message).proof_valid);
    EXPECT_EQ(phone.discovered_port(), 9100);

    // A replayed answer to an earlier nonce proves nothing.
    phone.discover("abd");
    phone.receive(answer, 8422);
    EXPECT_FALSE(std::get<DiscoveryAnswer>(phone.inbound().back().message).proof_valid);

    phone.receive(
        R"(HI {"bundledAppVersion":"1.4.0","desktopVersion":"2.0.0","features":[],"protocol":1,"verdict":"revoked"})");
    EXPECT_FALSE(phone.linked());
}

TEST_F(PhoneLogicTest, PingsToKeepALinkAliveOnlyWhileLinked) {
    EXPECT_TRUE(phone.tick().empty());
    clock.advance(10s);
    EXPECT_TRUE(phone.tick().empty()) << "no PINGs before the phone is linked";
    pair();
    clock.advance(1999ms);
    EXPECT_TRUE(phone.tick().empty());
    clock.advance(1ms);
    EXPECT_EQ(phone.tick(), std::vector<std::string>{"PING"});
    EXPECT_TRUE(phone.tick().empty());
    clock.advance(2s);
    EXPECT_EQ(phone.tick().size(), 1u);
    phone.set_keepalive(std::nullopt);
    clock.advance(1min);
    EXPECT_TRUE(phone.tick().empty());
}

TEST_F(PhoneLogicTest, StampsEveryArrivalWithTheClockAndKeepsItsBytes) {
    const std::string packet("\x01\x01\x05\x00\x00\x40\x00\x40", 8);
    phone.receive(packet, 8422);
    clock.advance(8ms);
    phone.receive("DSACK 1", 8422);
    clock.advance(8ms);
    phone.receive(std::string("\xff\xfe", 2), 9);
    const auto& in = phone.inbound();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].at, std::chrono::steady_clock::time_point(100s));
    EXPECT_EQ(in[1].at - in[0].at, 8ms);
    EXPECT_EQ(std::get<CursorPacket>(in[0].message).seq, 5);
    EXPECT_EQ(std::get<DisplayStateAck>(in[1].message).seq, 1u);
    EXPECT_TRUE(std::holds_alternative<Unknown>(in[2].message));
    EXPECT_EQ(in[2].bytes, "\xff\xfe");
    EXPECT_EQ(in[2].from_port, 9);
}

// The desktop's diagnostics session resets the measurement with its run id and asks for the run
// report at its end; the report counts the packets in between at the rate the desktop named.
TEST_F(PhoneLogicTest, AnswersARequestedRunWithTheArrivalsSinceItsReset) {
    const std::string packet("\x01\x01\x00\x00\x00\x40\x00\x40", 8);
    phone.receive(packet);
    EXPECT_TRUE(phone.receive("CDIAGREQ reset run-7 hz=60").empty());
    for (int i = 0; i < 3; ++i) {
        clock.advance(16ms);
        phone.receive(packet);
    }
    const auto replies = phone.receive("CDIAGREQ report run-7 hz=60");
    ASSERT_EQ(replies.size(), 1u);
    const auto words = cut_words(replies[0]);
    EXPECT_EQ(words.kind, "CDIAG");
    const auto report = json::parse(words.rest);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->at("kind"), "run");
    EXPECT_EQ(report->at("requestId"), "run-7");
    EXPECT_EQ(report->at("runId"), "run-7");
    EXPECT_EQ(report->at("packets"), 3);
    EXPECT_EQ(report->at("targetHz"), 60);

    phone.answer_diag_requests(false);
    EXPECT_TRUE(phone.receive("CDIAGREQ report run-7 hz=60").empty());
}

TEST_F(PhoneLogicTest, NumbersItsOwnReportsAndRepeatsOnRequest) {
    EXPECT_EQ(phone.display_state("{}"), "DSTATE - 1 {}");
    EXPECT_EQ(phone.display_state("{}"), "DSTATE - 2 {}");
    EXPECT_EQ(phone.display_state(9, "{}"), "DSTATE - 9 {}");
    EXPECT_EQ(phone.display_state("{}"), "DSTATE - 10 {}");

    EXPECT_EQ(phone.cal_report("s1", "RAW_TEST_READY", "a"), "CAL s1 1 RAW_TEST_READY a");
    EXPECT_EQ(phone.cal_report("s1", 1, "RAW_TEST_READY", "a"), "CAL s1 1 RAW_TEST_READY a");
    EXPECT_EQ(phone.cal_report("s1", "RAW_TEST_HIT", ""), "CAL s1 2 RAW_TEST_HIT");
    EXPECT_EQ(phone.cal_report("s2", "RAW_TEST_READY", "a"), "CAL s2 1 RAW_TEST_READY a");
    EXPECT_EQ(phone.outbound().size(), 8u);
}

}  // namespace
}  // namespace vokta::testing::phone_app
