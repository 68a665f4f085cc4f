// Calibration requests, cursor contexts and the raw-coordinate test against the phone app
// double over loopback, with a recording HID session.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "desktop/cursor_link/calibration_requests.hpp"
#include "desktop/cursor_link/calibration_test_support.hpp"
#include "desktop/cursor_link/cursor_context.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "desktop/cursor_link/receive_loop.hpp"
#include "platform/atomic_wait.hpp"
#include "testing/eventually.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::phone::CalRequest;
using testing::phone::CalReportAck;
using testing::phone::CalAnswer;
using testing::phone::ContextAnswer;
namespace ph = testing::phone;

constexpr auto kWait = 10s;
// The double stamps a datagram when its receiver thread reads it, so two stamps can come closer
// together than the sender's pause by however late the first read ran: tens of milliseconds on a
// loaded machine, near a hundred when every core runs several sanitized programs. A gap counts as
// the pause when it is short of it by no more than that, or a quarter of the pause for the longer
// ones; a resend that comes early by more is still a fault.
constexpr auto kReceiveJitter = 40ms;
constexpr std::chrono::milliseconds least_gap(std::chrono::milliseconds pause) {
    return pause - std::max(kReceiveJitter, pause / 4);
}

// Whether the outcome is the failure with this code.
template <class T>
bool fails_with(const std::expected<T, std::string>& outcome, std::string_view code) {
    return !outcome && outcome.error() == code;
}

struct Calibration : ::testing::Test {
    testing::LinkedPhone linked;
    testing::LinkRig& rig = linked.rig;
    ph::PhoneApp& app = *linked.app;

    std::vector<std::string> cal_lines_with(std::string_view part) {
        std::vector<std::string> out;
        for (const auto& line : rig.cal->all()) {
            if (line.find(part) != std::string::npos) out.push_back(line);
        }
        return out;
    }
    // The requests of this name the double took; it records a request just after it answers, so
    // at least `at_least` of them are awaited first.
    std::vector<ph::Stamped<CalRequest>> requests(std::string_view name, std::size_t at_least = 0) {
        (void)vokta::testing::eventually([&] {
            return std::ranges::count_if(app.received_of<CalRequest>(), [&](const auto& r) {
                       return r.message.name == name;
                   }) >= static_cast<std::ptrdiff_t>(at_least);
        });
        std::vector<ph::Stamped<CalRequest>> out;
        for (auto& r : app.received_of<CalRequest>()) {
            if (r.message.name == name) out.push_back(r);
        }
        return out;
    }
};

TEST_F(Calibration, AnAcknowledgementAtTheThirdSendEndsTheRequest) {
    linked.open_cal_session("s1");
    app.answer_cal("PROBE", CalAnswer{.on_attempt = 3});
    const auto seq = send_cal_request(*rig.link, "PROBE", "");
    ASSERT_TRUE(seq) << seq.error();
    EXPECT_EQ(*seq, 0U);
    EXPECT_EQ(requests("PROBE", 3).size(), 3U);
    const auto acked = cal_lines_with("rx ACK CAL PROBE");
    ASSERT_EQ(acked.size(), 1U);
    EXPECT_EQ(acked[0].rfind("[PC] rx ACK CAL PROBE seq=0 attempt=3 rttMs=", 0), 0U) << acked[0];
    EXPECT_EQ(cal_lines_with("tx CAL PROBE seq=0 args=''").size(), 1U) << "an empty detail shows as args=''";
    EXPECT_EQ(requests("PROBE")[0].message.detail, "");
}

TEST_F(Calibration, AnotherSessionsAcknowledgementNeverEndsTheWait) {
    linked.open_cal_session("s1");
    app.answer_cal("PROBE", CalAnswer{.on_attempt = 1, .session_id = "other"});
    const auto seq = send_cal_request(*rig.link, "PROBE", "d");
    ASSERT_FALSE(seq);
    EXPECT_EQ(seq.error(), "app_timeout");
    const auto sent = requests("PROBE", 6);
    ASSERT_EQ(sent.size(), 6U);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        // Each send follows the previous one after its full wait.
        EXPECT_GE(sent[i].at - sent[i - 1].at, least_gap(kCalAttemptWaits[i - 1])) << "gap before send " << i + 1;
    }
    // The last acknowledgement may still be on its way in when the request gives up.
    EXPECT_TRUE(
        vokta::testing::eventually([&] { return cal_lines_with("sid mismatch (got other, active s1)").size() >= 6; }));
    EXPECT_EQ(cal_lines_with("sid mismatch (got other, active s1)").size(), 6U);
    EXPECT_EQ(cal_lines_with("gave up attempts=6").size(), 1U);
    // Numbers are never reused, even for a request that timed out.
    app.answer_cal("PROBE", CalAnswer{});
    EXPECT_EQ(send_cal_request(*rig.link, "PROBE", "").value_or(99), 1U);
}

TEST_F(Calibration, ASessionEndedMidWaitAbortsAtOnce) {
    linked.open_cal_session("s1");
    app.answer_cal("PROBE", CalAnswer{.on_attempt = std::nullopt});
    auto waiting = std::async(std::launch::async, [&] { return send_cal_request(*rig.link, "PROBE", ""); });
    ASSERT_TRUE(app.wait_for<CalRequest>(kWait));
    const auto ended = std::chrono::steady_clock::now();
    rig.state->lock()->cal_session.reset();
    rig.state->cal_wake.fetch_add(1);
    platform::wake_all(rig.state->cal_wake);
    const auto result = waiting.get();
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 200ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cal_aborted");
    EXPECT_EQ(cal_lines_with("tx CAL PROBE seq=0 aborted").size(), 1U);
}

TEST_F(Calibration, ARepeatedReportIsAcknowledgedTwiceAndRecordedOnce) {
    linked.open_cal_session("s1");
    const auto records = [&] {
        const std::scoped_lock lock(rig.app.mutex_);
        return std::count_if(rig.app.emitted.begin(), rig.app.emitted.end(),
                             [](const auto& e) { return e.payload.find("rawTestReady") != std::string::npos; });
    };
    app.send_cal_report("s1", 4, "RAW_TEST_READY", "portrait 1080 2400 0 540 1200 0");
    app.send_cal_report("s1", 4, "RAW_TEST_READY", "portrait 1080 2400 0 540 1200 0");
    ASSERT_TRUE(app.wait_for_count<CalReportAck>(kWait, 2));
    for (const auto& ack : app.received_of<CalReportAck>()) {
        EXPECT_EQ(ack.message.session_id, "s1");
        EXPECT_EQ(ack.message.seq, 4U);
    }
    // The second ACK goes out before its line is logged.
    EXPECT_TRUE(vokta::testing::eventually([&] { return cal_lines_with("fresh=false").size() == 1; }));
    EXPECT_EQ(records(), 1);
}

TEST_F(Calibration, CursorContextWaitsForItsOwnConfirmation) {
    const CursorContext context{5, 2, "desktop", 3, 0.0, 0.001, 1920.5, 1080};
    app.answer_context(ContextAnswer{.on_attempt = std::nullopt});
    auto result = send_cursor_context(*rig.link, context);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    ASSERT_TRUE(app.wait_for_count<ph::CursorContext>(kWait, 5));
    auto sent = app.received_of<ph::CursorContext>();
    ASSERT_EQ(sent.size(), 5U);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_GE(sent[i].at - sent[i - 1].at, least_gap(kContextAttemptWaits[i - 1])) << "gap before send " << i + 1;
    }
    EXPECT_EQ(sent[0].message.x, "0.00");
    EXPECT_EQ(sent[0].message.y, "0.00");
    EXPECT_EQ(sent[0].message.w, "1920.50");
    EXPECT_TRUE(sent[0].message.content_v1);
    EXPECT_EQ(cal_lines_with("CURSOR_CONTEXT epoch=5 generation=2 no READY").size(), 1U);

    app.answer_context(ContextAnswer{.on_attempt = 1, .display_id = 9});
    EXPECT_EQ(send_cursor_context(*rig.link, {5, 3, "desktop", 3, 0, 0, 1, 1}), false);
    app.answer_context(ContextAnswer{.on_attempt = 2});
    EXPECT_EQ(send_cursor_context(*rig.link, {5, 4, "desktop", 3, 0, 0, 1, 1}), true);
    EXPECT_TRUE(
        fails_with(send_cursor_context(*rig.link, {5, 5, "two words", 3, 0, 0, 1, 1}), "cursor_context_invalid"));
}

// The file's lines from the one starting with `first`, up to the end.
std::vector<std::string> from_line(const std::vector<std::string>& lines, std::string_view first) {
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(first) != std::string::npos; });
    return {at, lines.end()};
}

// Whether the lines hold each of the parts, in this order.
::testing::AssertionResult in_order(const std::vector<std::string>& lines,
                                    std::initializer_list<std::string_view> parts) {
    auto at = lines.begin();
    for (const std::string_view part : parts) {
        at = std::find_if(at, lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        if (at == lines.end()) return ::testing::AssertionFailure() << "missing in order: " << part;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Calibration, ARawTestSessionTapsAndLogsInFileOrder) {
    app.send_display_state(R"({"topologyEpoch":7,"topologyKind":"desktop","targetDisplayId":2})");
    // DSACK goes out before the document is read, so wait for it to be cached.
    ASSERT_TRUE(vokta::testing::eventually([&] { return rig.state->lock()->display.display_state_doc.has_value(); }));
    const auto begun = raw_test_begin(*rig.link, false);
    ASSERT_TRUE(begun) << begun.error();
    EXPECT_TRUE(begun->active);
    EXPECT_EQ(begun->orientation, "portrait");
    ASSERT_TRUE(begun->log_path);
    EXPECT_EQ(json::to_string(status_value(*begun)).rfind(R"({"active":true,"sessionId":")", 0), 0U);
    const auto begin = requests("BEGIN", 1);
    ASSERT_EQ(begin.size(), 1U);
    EXPECT_EQ(begin[0].message.detail, "ruzadi_raw_test");
    EXPECT_EQ(begin[0].message.session_id, *begun->session_id);
    EXPECT_TRUE(fails_with(raw_test_begin(*rig.link, false), "raw_test_already_active"));

    app.send_cal_report(
        *begun->session_id, 1, "RAW_TEST_READY2",
        "target=portrait w=720 h=1600 rot=0 capW=720 capH=1600 displayId=2 win=0,0,720,1600 real=1080x2400");
    // The ACK goes out before the report is read, so wait for the readiness to be noted.
    ASSERT_TRUE(vokta::testing::eventually([&] { return rig.state->raw_test.lock()->value().ready_seq == 1; }));
    const auto tap = raw_test_tap(*rig.link, 50, 12.5, kNoPointIndex);
    ASSERT_TRUE(tap) << tap.error();
    EXPECT_EQ(tap->x_logical, 16384U);
    EXPECT_EQ(tap->ready_seq, 1U);
    EXPECT_EQ(tap->capture_display_id, 2);
    EXPECT_EQ(tap->epoch, 7U);
    const auto reports = linked.hid->reports();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].hid_id, 3);
    EXPECT_EQ(reports[0].report, (std::vector<std::uint8_t>{1, 0, 0, 64, 0, 0, 0, 16, 0, 0, 1}));
    EXPECT_EQ(reports[1].report, (std::vector<std::uint8_t>{0, 0, 0, 64, 0, 0, 0, 16, 0, 0, 0}));
    EXPECT_GE(reports[1].at - reports[0].at, 35ms);
    app.send_log("phone says\r\nhi");
    // Once a PING after the log is answered, the log line is in the session log too, before
    // anything this thread logs next.
    ASSERT_TRUE(app.ping_answered(kWait));
    ASSERT_FALSE(cal_lines_with("legacyLog").empty());

    app.answer_cal("SET_ROTATION", CalAnswer{.on_attempt = 2});
    EXPECT_TRUE(raw_test_set_orientation(*rig.link, "landscape"));
    EXPECT_EQ(raw_test_snapshot(*rig.state).orientation, "landscape");
    EXPECT_TRUE(fails_with(raw_test_set_orientation(*rig.link, "Portrait"), "raw_test_orientation_invalid"));

    ASSERT_TRUE(raw_test_end(*rig.link));
    EXPECT_FALSE(raw_test_snapshot(*rig.state).active);
    EXPECT_EQ(linked.hid->stop_count(), 1);
    EXPECT_EQ(requests("END", 1).size(), 1U);
    EXPECT_TRUE(raw_test_end(*rig.link)) << "no session: nothing to end";
    EXPECT_EQ(requests("END").size(), 1U);

    const auto lines = linked.log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[ PC] merged Ruzadi raw-coordinate test log; session=" + *begun->session_id, 0), 0U);
    EXPECT_TRUE(in_order(lines, {"=== raw test session " + *begun->session_id + " begin ===",
                                 "transport route=lan",
                                 "DEV raw=null",
                                 "DSTATE reason=session_start raw={\"targetDisplayId\":2",
                                 "tx CAL BEGIN seq=0 args='ruzadi_raw_test'",
                                 "tx CAL BEGIN seq=0 attempt=1/6",
                                 "rx ACK CAL BEGIN seq=0 attempt=1",
                                 "raw test active calibration=disabled",
                                 "rx CAL RAW_TEST_READY2 seq=1",
                                 "raw inject DOWN target=portrait bPct=50,12.5 "
                                 "logical=16384,4096 epoch=7 captureDisplayId=2 readySeq=1 "
                                 "pointIndex=18446744073709551615 report=[1, 0, 0, 64, 0, 0, 0, 16, 0, 0, 1]",
                                 "raw inject UP ",
                                 "[APP] legacyLog phone says\\r\\nhi",
                                 "raw orientation request target=landscape",
                                 "rx ACK CAL SET_ROTATION seq=1 attempt=2",
                                 "raw test END requested",
                                 "DSTATE reason=session_end",
                                 "transport route=lan",
                                 "tx CAL END seq=2 args='raw_test_closed'",
                                 "rx ACK CAL END seq=2",
                                 "=== session end ==="}));
    EXPECT_EQ(lines.back(), "[ PC] === session end ===");
}

TEST_F(Calibration, AnUnacknowledgedBeginLeavesNoSessionAndKeepsTheHidSession) {
    app.answer_cal("BEGIN", CalAnswer{.on_attempt = std::nullopt});
    const auto begun = raw_test_begin(*rig.link, false);
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error(), "app_timeout");
    EXPECT_FALSE(raw_test_snapshot(*rig.state).active);
    EXPECT_FALSE(rig.state->lock()->cal_session);
    EXPECT_EQ(linked.hid->stop_count(), 0);
    const auto lines = linked.log_lines();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_TRUE(in_order(lines, {"DSTATE reason=session_start raw=null", "tx CAL BEGIN seq=0 gave up attempts=6"}));
    EXPECT_NE(lines[lines.size() - 2].find("gave up attempts=6"), std::string::npos);
    EXPECT_EQ(lines.back(), "[ PC] === session end ===");
    EXPECT_TRUE(fails_with(raw_test_begin(*rig.link, true), "mapping_run_active"));
}

TEST_F(Calibration, ThePhoneGoingOfflineEndsTheSessionWithoutEnd) {
    const auto begun = raw_test_begin(*rig.link, false);
    ASSERT_TRUE(begun) << begun.error();
    rig.clock.advance(7s);
    check_peer_liveness(*rig.link, rig.app);
    // The receive loop may have timed the phone out first; its offline event comes last.
    ASSERT_TRUE(vokta::testing::eventually(
        [&] { return rig.last_link_event_is(R"({"phase":"offline","switchReason":"lanLost"})"); }));
    EXPECT_FALSE(raw_test_snapshot(*rig.state).active);
    EXPECT_EQ(linked.hid->stop_count(), 1);
    EXPECT_TRUE(requests("END").empty());
    const auto lines = linked.log_lines();
    EXPECT_TRUE(in_order(lines, {"raw test active", "peer timeout", "=== session end ==="}));
    EXPECT_TRUE(from_line(lines, "raw test END requested").empty());
}

}  // namespace
}  // namespace vokta::cursor_link
