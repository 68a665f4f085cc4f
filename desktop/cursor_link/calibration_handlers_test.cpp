// The display, calibration and log handlers fed by the dispatcher from a linked LAN phone (and a
// stranger), with what they answer, log, cache and emit.
#include <gtest/gtest.h>

#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/display_reports.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;

struct Handlers : ::testing::Test {
    testing::LinkRig rig{false};
    std::shared_ptr<testing::RecordingSocket> socket = std::make_shared<testing::RecordingSocket>();
    MessageOrigin phone = LanOrigin{testing::phone_address, socket};
    MessageOrigin stranger = LanOrigin{LanAddress::v4({192, 168, 1, 99}, 4000), socket};

    void SetUp() override {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, {.reply = testing::Reply::Lan, .lan_clock = true}, rig.clock.now());
    }

    // What the desktop answered and logged for one message.
    struct Outcome {
        std::vector<std::string> replies;
        std::vector<std::string> lines;
        std::vector<std::string> events;
    };
    Outcome send(std::string_view text, const MessageOrigin& from) {
        const auto replies_before = socket->sent().size();
        const auto lines_before = rig.cal->all().size();
        const auto events_before = rig.app.emitted.size();
        dispatch_message(*rig.link, text, from, rig.app);
        Outcome out;
        const auto sent = socket->sent();
        for (auto i = replies_before; i < sent.size(); ++i) out.replies.push_back(sent[i].text);
        const auto lines = rig.cal->all();
        out.lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(lines_before), lines.end());
        for (auto i = events_before; i < rig.app.emitted.size(); ++i) out.events.push_back(rig.app.emitted[i].payload);
        return out;
    }
    Outcome send(std::string_view text) { return send(text, phone); }

    void open_cal_session(const std::string& sid) { rig.state->lock()->cal_session = CalSession{sid, {}, {}, 0}; }
};

using Strings = std::vector<std::string>;

std::string document_of_size(std::size_t size) {
    std::string doc = R"({"topologyEpoch":7,"pad":")";
    doc += std::string(size - doc.size() - 2, 'x');
    return doc + "\"}";
}

TEST_F(Handlers, DisplayStateIsAcknowledgedBeforeItIsChecked) {
    struct Case {
        std::string text;
        Strings replies;
        Strings lines;
    };
    const Case cases[] = {
        {"DSTATE - 1 " + document_of_size(6144), {"DSACK 1"}, {"[PC] rx DSTATE seq=1 epoch=7"}},
        {"DSTATE - 2 " + document_of_size(6145), {"DSACK 2"}, {"[PC] rx DSTATE seq=2 oversized (6145 bytes)"}},
        {"DSTATE - 1 {\"topologyEpoch\":9}", {"DSACK 1"}, {}},  // not newer than the accepted 1
        {"DSTATE - 3 {\"topologyEpoch\":", {"DSACK 3"}, {"[PC] rx DSTATE seq=3 malformed json"}},
        {"DSTATE - 4 {\"topologyEpoch\":-1}", {"DSACK 4"}, {"[PC] rx DSTATE seq=4 missing topologyEpoch"}},
        {"DSTATE - 4 {\"topologyEpoch\":1.5}", {"DSACK 4"}, {"[PC] rx DSTATE seq=4 missing topologyEpoch"}},
        {"DSTATE - 4 {\"topologyEpoch\":\"1\"}", {"DSACK 4"}, {"[PC] rx DSTATE seq=4 missing topologyEpoch"}},
        {"DSTATE - 4 [{\"topologyEpoch\":1}]", {"DSACK 4"}, {"[PC] rx DSTATE seq=4 missing topologyEpoch"}},
        {"DSTATE - 5 {\"topologyEpoch\":0}", {"DSACK 5"}, {"[PC] rx DSTATE seq=5 epoch=0"}},
        {"DSTATE - x {}", {}, {}},
        {"DSTATE - 6", {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = send(c.text);
        EXPECT_EQ(got.replies, c.replies) << c.text.substr(0, 40);
        EXPECT_EQ(got.lines, c.lines) << c.text.substr(0, 40);
    }
    EXPECT_EQ(display_state_snapshot(*rig.state)->topology_epoch, 0U);
    EXPECT_TRUE(send("DSTATE - 9 {\"topologyEpoch\":1}", stranger).replies.empty());

    // A new link may number its documents anew.
    rig.state->lock()->display.display_state_seq.reset();
    EXPECT_EQ(send("DSTATE - 5 {\"topologyEpoch\":11}").lines, Strings{"[PC] rx DSTATE seq=5 epoch=11"});
}

TEST_F(Handlers, DeviceRotationAndDirtyReports) {
    const std::string dev =
        R"({"manufacturer":"Acme","brand":"A","device":"d","model":"M1","natW":1080,"natH":2400,"density":2.75,"api":34,"extra":1})";
    EXPECT_EQ(send("DEV - " + dev).lines, Strings{"[PC] rx DEV from lan(192.168.1.30:50123): Acme/M1 1080x2400"});
    ASSERT_TRUE(device_snapshot(*rig.state));
    EXPECT_EQ(device_snapshot(*rig.state)->density, 2.75);
    const std::string no_api =
        R"({"manufacturer":"Acme","brand":"A","device":"d","model":"M1","natW":1,"natH":2,"density":2})";
    EXPECT_EQ(send("DEV - " + no_api).lines, Strings{"[PC] rx DEV malformed from lan(192.168.1.30:50123)"});
    EXPECT_EQ(send("DEV - " + dev, stranger).lines, Strings{});

    const auto dirty = send("DSDIRTY - " + std::string(50, 'a') + " " + std::string(50, 'b'));
    const std::string reason = std::string(50, 'a') + std::string(14, 'b');
    EXPECT_EQ(dirty.lines, (Strings{"[PC] rx DSDIRTY reason=" + reason,
                                    "[PC] rx DSDIRTY while no DSTATE cached yet reason=" + reason}));
    ASSERT_EQ(dirty.events.size(), 1U);
    EXPECT_NE(dirty.events[0].find(reason + "\""), std::string::npos);

    EXPECT_EQ(send("ROT - 90 2400 1080 7").lines,
              Strings{"[PC] rx ROT from lan(192.168.1.30:50123): rot=90 size=2400x1080"});
    EXPECT_TRUE(send("ROT - 90 2400 1080").lines.empty()) << "an unchanged rotation says nothing";
    EXPECT_TRUE(send("ROT - 70000 2400 1080").events.empty());
    EXPECT_TRUE(send("ROT - 90 2400").events.empty());
    EXPECT_EQ(rotation_snapshot(*rig.state)->surface_rotation, 90);
}

TEST_F(Handlers, CalReportsAreAcknowledgedCountedOnceAndRecorded) {
    EXPECT_TRUE(send("CAL s1 1 RAW_TEST_READY portrait 1 2 0 1 2 0").replies.empty()) << "no session: no ACK";
    open_cal_session("s1");
    *rig.state->raw_test.lock() = RawTestSession{};
    struct Case {
        std::string text;
        Strings replies;
        Strings lines;
        std::size_t events;
    };
    const Case cases[] = {
        {"CAL s1 1 RAW_TEST_READY portrait 1080 2400 0 540 1200 4",
         {"ACK s1 1"},
         {"[PC] rx CAL RAW_TEST_READY seq=1 sid=s1 fresh=true args='portrait 1080 2400 0 540 1200 4'"},
         1},
        {"CAL s1 1 RAW_TEST_READY portrait 1080 2400 0 540 1200 4",
         {"ACK s1 1"},
         {"[PC] rx CAL RAW_TEST_READY seq=1 sid=s1 fresh=false args='portrait 1080 2400 0 540 1200 4'"},
         0},
        {"CAL s1 2 ERROR", {"ACK s1 2"}, {"[PC] rx CAL ERROR seq=2 sid=s1 fresh=true args=''"}, 1},
        {"CAL s1 3 WHATEVER a b", {"ACK s1 3"}, {"[PC] rx CAL WHATEVER seq=3 sid=s1 fresh=true args='a b'"}, 0},
        {"CAL s1 4 RAW_TEST_HIT x",
         {"ACK s1 4"},
         {"[PC] rx CAL RAW_TEST_HIT seq=4 sid=s1 fresh=true args='x'", "[PC] rx CAL RAW_TEST_HIT malformed args='x'"},
         0},
        {"CAL s2 5 ERROR", {}, {}, 0},
        {"CAL s1 x ERROR", {}, {}, 0},
        {"CAL s1 6", {}, {}, 0},
    };
    for (const auto& c : cases) {
        const auto got = send(c.text);
        EXPECT_EQ(got.replies, c.replies) << c.text;
        EXPECT_EQ(got.lines, c.lines) << c.text;
        EXPECT_EQ(got.events.size(), c.events) << c.text;
    }
    EXPECT_EQ(rig.state->raw_test.lock()->value().ready_seq, 1U);
    EXPECT_EQ(rig.state->raw_test.lock()->value().ready_display_id, 4);
    const auto error = send("CAL s1 7 ERROR code  two words  ");
    ASSERT_EQ(error.events.size(), 1U);
    EXPECT_NE(error.events[0].find(R"("code":"code","diagnostics":" two words")"), std::string::npos)
        << error.events[0];
    EXPECT_TRUE(send("CAL s1 8 ERROR", stranger).replies.empty());
}

TEST_F(Handlers, AcksWakeWaitersAndASessionMismatchIsLogged) {
    open_cal_session("s1");
    const auto wake = rig.state->cal_wake.load();
    EXPECT_EQ(send("ACK s2 0").lines, Strings{"[PC] rx ACK seq=0 sid mismatch (got s2, active s1)"});
    EXPECT_EQ(rig.state->cal_wake.load(), wake + 1);
    (void)send("ACK s1 0");
    EXPECT_TRUE(rig.state->lock()->cal_session->acked.contains(0));
    (void)send("ACK s1 x");
    (void)send("ACK s1 1", stranger);
    EXPECT_EQ(rig.state->cal_wake.load(), wake + 2) << "unreadable and strangers' ACKs wake nobody";
}

TEST_F(Handlers, PhoneLogLinesAreEscapedAndTiedToTheSession) {
    EXPECT_EQ(send("LOG - first\r\nforged [PC] line").lines, Strings{"[APP] legacyLog first\\r\\nforged [PC] line"});
    EXPECT_TRUE(send("LOG - text", stranger).lines.empty());
    open_cal_session("s1");
    EXPECT_EQ(send("LOG2 - s1 7 100 -5 hello there").lines,
              Strings{"[APP] appSeq=7 appMonoMs=100 appSessionMs=-5 hello there"});
    for (const char* ignored : {"LOG2 - s1 -5 100 5 text", "LOG2 - s1 7 100 5    ", "LOG2 - s2 7 100 5 text"}) {
        EXPECT_TRUE(send(ignored).lines.empty()) << ignored;
    }
}

TEST_F(Handlers, ContextConfirmationsAndArrivalReports) {
    (void)send("CURSOR_CONTEXT_READY 12 3 -1", stranger);
    EXPECT_FALSE(*rig.state->cursor_context_ack.lock());
    EXPECT_EQ(send("CURSOR_CONTEXT_READY 12 3 -1").lines,
              Strings{"[PC] rx CURSOR_CONTEXT_READY epoch=12 generation=3 displayId=-1"});
    EXPECT_EQ(rig.state->cursor_context_ack.lock()->value().display_id, -1);
    EXPECT_EQ(send("CDIAG - {}").lines, Strings{"[PC] rx CDIAG malformed from lan(192.168.1.30:50123)"});
}

}  // namespace
}  // namespace vokta::cursor_link
