#include "testing/phone_app/touch_screen.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hid/hid_report.hpp"
#include "testing/fake_clock.hpp"
#include "testing/phone_app/phone_logic.hpp"

namespace vokta::testing::phone_app {
namespace {

using namespace std::chrono_literals;

const std::string sid = "0123456789abcdef0123456789abcdef";

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto blank = text.find(' ');
        out.emplace_back(text.substr(0, blank));
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    return out;
}

// What the phone sent, shortened: "DSTATE", "ACK", or a report's name and arguments.
std::string gist(const std::string& datagram) {
    if (datagram.starts_with("DSTATE ")) return "DSTATE";
    if (datagram.starts_with("ACK ")) return "ACK";
    const auto words = words_of(datagram);
    if (words.size() < 4 || words[0] != "CAL" || words[1] != sid) return "? " + datagram;
    return datagram.substr(words[0].size() + words[1].size() + words[2].size() + 3);
}

std::vector<std::string> gists(const std::vector<std::string>& datagrams) {
    std::vector<std::string> out;
    for (const auto& datagram : datagrams) out.push_back(gist(datagram));
    return out;
}

// The phone with its touch screen, driven as the desktop drives it: numbered calibration
// requests in, touch reports in, and what the phone sends back.
struct Phone {
    Phone(const platform::MonotonicClock& clock, TouchScreenScript script = {}) : logic(clock) {
        logic.script_touch_screen(std::move(script));
    }

    std::vector<std::string> request(std::string_view name, std::string_view detail = {}) {
        std::string text = "CAL " + sid + " " + std::to_string(++seq) + " " + std::string(name);
        if (!detail.empty()) text += " " + std::string(detail);
        return logic.receive(text);
    }
    std::vector<std::string> begin() { return request("BEGIN", "ruzadi_raw_test self_test_v2 displayId=0"); }
    std::vector<std::string> touch(bool down, double x_pct, double y_pct) {
        return logic.touch_report(vokta::hid::touch_report(down, 0, x_pct, y_pct, down ? 1 : 0));
    }
    // A touch-down and its lift: what the down brought (a lift brings nothing).
    std::vector<std::string> tap(double x_pct, double y_pct) {
        auto out = touch(true, x_pct, y_pct);
        EXPECT_TRUE(touch(false, x_pct, y_pct).empty());
        return out;
    }

    PhoneLogic logic;
    std::uint32_t seq = 0;
};

// The arguments of the one RAW_TEST_HIT among the datagrams.
std::vector<std::string> hit_words(const std::vector<std::string>& datagrams) {
    for (const auto& datagram : datagrams) {
        const auto text = gist(datagram);
        if (text.starts_with("RAW_TEST_HIT ")) return words_of(std::string_view(text).substr(13));
    }
    return {};
}

struct TouchScreenTest : ::testing::Test {
    FakeMonotonicClock clock{std::chrono::steady_clock::time_point(100s)};
};

TEST_F(TouchScreenTest, AnswersEachRequestAsTheAppDoes) {
    struct Case {
        const char* what;
        TouchScreenScript script;
        std::string name, detail;
        std::vector<std::string> answers;  // what follows the ACK
    };
    TouchScreenScript legacy;
    legacy.ready = ReadyForm::Legacy;
    TouchScreenScript silent;
    silent.ready = ReadyForm::None;
    silent.state_on_rotation = false;
    TouchScreenScript no_tail;
    no_tail.answer_geom_probe = false;
    TouchScreenScript degraded;
    degraded.degraded = {"not_fullscreen"};
    degraded.window = std::array<double, 4>{0, 80, 2400, 1000};
    TouchScreenScript elsewhere;
    elsewhere.relaunch_to = 5;
    const Case cases[] = {
        {"current app: state, then READY2",
         {},
         "SET_ROTATION",
         "landscape",
         {"DSTATE",
          "RAW_TEST_READY2 target=landscape w=2400 h=1080 rot=90 capW=2400 capH=1080 displayId=0 "
          "win=0,0,2400,1080 real=2400x1080 degraded=none"}},
        {"legacy app: positional READY",
         legacy,
         "SET_ROTATION",
         "landscape",
         {"DSTATE", "RAW_TEST_READY landscape 2400 1080 90 2400 1080 0"}},
        {"readiness withheld", silent, "SET_ROTATION", "landscape", {}},
        {"an unknown direction is not turned to", {}, "SET_ROTATION", "Landscape", {}},
        {"degraded capture window",
         degraded,
         "SET_ROTATION",
         "reverseLandscape",
         {"DSTATE",
          "RAW_TEST_READY2 target=reverseLandscape w=2400 h=1080 rot=270 capW=2400 capH=1080 displayId=0 "
          "win=0,80,2400,1000 real=2400x1080 degraded=not_fullscreen"}},
        {"tail probe",
         {},
         "GEOM_PROBE",
         "phase=tail",
         {"RAW_TEST_GEOM target=portrait w=1080 h=2400 rot=0 capW=1080 capH=2400 displayId=0 "
          "win=0,0,1080,2400 real=1080x2400 degraded=none"}},
        {"tail probe withheld", no_tail, "GEOM_PROBE", "phase=tail", {}},
        {"relaunch moves the display", {}, "RELAUNCH", "displayId=2", {"DSTATE"}},
        {"relaunch scripted to another display", elsewhere, "RELAUNCH", "displayId=2", {"DSTATE"}},
        {"relaunch without a display id", {}, "RELAUNCH", "displayId=two", {}},
        {"a request the screen has no answer to", {}, "RAW_TEST_START", "portrait", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Phone phone(clock, c.script);
        EXPECT_EQ(gists(phone.begin()), std::vector<std::string>{"ACK"});
        const auto replies = phone.request(c.name, c.detail);
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0], "ACK " + sid + " " + std::to_string(phone.seq));
        const auto answers = gists(replies);
        EXPECT_EQ(std::vector<std::string>(answers.begin() + 1, answers.end()), c.answers);
    }
}

TEST_F(TouchScreenTest, ActsOnARequestOnceAndOnlyWhenItAcknowledgesIt) {
    Phone phone(clock);
    phone.begin();
    const std::string again = "CAL " + sid + " 9 SET_ROTATION landscape";
    EXPECT_EQ(gists(phone.logic.receive(again)).size(), 3U);
    EXPECT_EQ(gists(phone.logic.receive(again)), std::vector<std::string>{"ACK"});  // a repeat of a lost ACK

    phone.logic.answer_cal("SET_ROTATION", {2, std::nullopt});  // the first arrival never reached the app
    const std::string lost = "CAL " + sid + " 10 SET_ROTATION portrait";
    EXPECT_TRUE(phone.logic.receive(lost).empty());
    EXPECT_EQ(phone.logic.touch_screen().direction(), SurfaceDirection::Landscape);
    EXPECT_EQ(gists(phone.logic.receive(lost)).size(), 3U);
    EXPECT_EQ(phone.logic.touch_screen().direction(), SurfaceDirection::Portrait);
}

TEST_F(TouchScreenTest, StaysOffUntilScripted) {
    PhoneLogic phone{clock};
    EXPECT_EQ(gists(phone.receive("CAL " + sid + " 1 BEGIN ruzadi_raw_test")), std::vector<std::string>{"ACK"});
    EXPECT_EQ(gists(phone.receive("CAL " + sid + " 2 SET_ROTATION landscape")), std::vector<std::string>{"ACK"});
    EXPECT_TRUE(phone.touch_report(vokta::hid::touch_report(true, 0, 50, 50, 1)).empty());
    EXPECT_TRUE(phone.touch_screen().touches().empty());
}

TEST_F(TouchScreenTest, ReportsAHitPerTouchDownWhereItLanded) {
    Phone phone(clock);
    phone.begin();
    phone.request("SET_ROTATION", "landscape");
    clock.advance(5ms);
    const auto down = phone.touch(true, 25, 10);
    const auto words = hit_words(down);
    ASSERT_EQ(words.size(), 12U) << (down.empty() ? "" : down[0]);
    EXPECT_EQ(words[0], "landscape");
    EXPECT_EQ(words[1], "0");  // a touch going down
    EXPECT_NEAR(std::stod(words[6]), 240.0, 0.5);
    EXPECT_NEAR(std::stod(words[7]), 810.0, 0.5);
    EXPECT_EQ(words[6], words[8]);  // the window covers the screen: window and screen pixels agree
    EXPECT_EQ(words[10], "100005");
    EXPECT_EQ(words[11], "100005");
    EXPECT_TRUE(phone.touch(true, 26, 11).empty());  // the same contact moving
    EXPECT_TRUE(phone.touch(false, 26, 11).empty());
    EXPECT_EQ(hit_words(phone.tap(50, 50)).size(), 12U);

    const auto& touches = phone.logic.touch_screen().touches();
    ASSERT_EQ(touches.size(), 2U);
    EXPECT_TRUE(touches[0].reported);
    EXPECT_EQ(touches[0].direction, SurfaceDirection::Landscape);
    EXPECT_EQ(touches[0].at, std::chrono::steady_clock::time_point(100s + 5ms));

    const std::uint8_t keyboard[8] = {0, 0, 4, 0, 0, 0, 0, 0};  // not a touch report: ignored
    EXPECT_TRUE(phone.logic.touch_report(keyboard).empty());
    EXPECT_EQ(phone.logic.touch_screen().touches().size(), 2U);
}

TEST_F(TouchScreenTest, SendsNoHitWhereTheTouchReachesNoCaptureSurface) {
    TouchScreenScript letterboxed;
    letterboxed.geometry = {{1080.0, 1920.0}, {1080.0, 1440.0}};
    TouchScreenScript dark;
    dark.dark_displays = {0};
    struct Case {
        const char* what;
        TouchScreenScript script;
        bool begun;
        double x_pct, y_pct;
        bool landed;
    };
    const Case cases[] = {
        {"on a letterbox bar", letterboxed, true, 50, 2, false},
        {"on a dark display", dark, true, 50, 50, false},
        {"before any session", {}, false, 50, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Phone phone(clock, c.script);
        if (c.begun) phone.begin();
        EXPECT_TRUE(phone.tap(c.x_pct, c.y_pct).empty());
        ASSERT_EQ(phone.logic.touch_screen().touches().size(), 1U);
        EXPECT_EQ(phone.logic.touch_screen().touches()[0].landed.has_value(), c.landed);
        EXPECT_FALSE(phone.logic.touch_screen().touches()[0].reported);
    }
}

TEST_F(TouchScreenTest, RelaunchMovesTheSurfaceToTheDisplayAskedFor) {
    TouchScreenScript script;
    script.dark_displays = {0};
    script.target_display_id = 2;
    Phone phone(clock, script);
    phone.begin();
    EXPECT_TRUE(hit_words(phone.tap(50, 50)).empty());

    const auto moved = phone.request("RELAUNCH", "displayId=2");
    ASSERT_EQ(moved.size(), 2U);
    const auto document = nlohmann::json::parse(moved[1].substr(moved[1].find('{')));
    EXPECT_EQ(document["topologyEpoch"], 2);  // a new topology
    EXPECT_EQ(document["targetDisplayId"], 2);
    EXPECT_EQ(phone.logic.touch_screen().display_id(), 2);

    const auto ready = phone.request("SET_ROTATION", "portrait");
    ASSERT_EQ(ready.size(), 3U);
    EXPECT_NE(ready[2].find(" displayId=2 "), std::string::npos) << ready[2];
    EXPECT_EQ(hit_words(phone.tap(50, 50)).size(), 12U);
}

TEST_F(TouchScreenTest, DelaysHitsOnItsOwnClock) {
    TouchScreenScript script;
    script.hit_delay = 400ms;
    Phone phone(clock, script);
    phone.begin();
    EXPECT_TRUE(phone.tap(50, 50).empty());
    EXPECT_TRUE(phone.logic.touch_screen().touches()[0].reported);
    clock.advance(399ms);
    EXPECT_TRUE(phone.logic.tick().empty());
    clock.advance(1ms);
    const auto due = phone.logic.tick();
    const auto words = hit_words(due);
    ASSERT_EQ(words.size(), 12U);
    EXPECT_EQ(words[10], "100000");  // the touch's own time, not its delivery's
    EXPECT_TRUE(phone.logic.tick().empty());

    script.hit_delay = 0ms;
    script.touch_delays = {{2, 400ms}};  // only the third touch is late
    phone.logic.script_touch_screen(script);
    EXPECT_EQ(hit_words(phone.tap(60, 60)).size(), 12U);
    EXPECT_TRUE(phone.tap(40, 40).empty());
    phone.request("END", "raw_test_closed");  // the surface closed: the waiting hit is dropped
    clock.advance(1s);
    EXPECT_TRUE(phone.logic.tick().empty());
    EXPECT_TRUE(phone.tap(40, 40).empty());
}

TEST_F(TouchScreenTest, SendsTheScriptedErrorAfterItsTouchDown) {
    TouchScreenScript script;
    script.error = ScreenErrorPlan{2, "capture_lost surface destroyed"};
    Phone phone(clock, script);
    phone.begin();
    EXPECT_EQ(gists(phone.tap(10, 10)).size(), 1U);
    const auto second = gists(phone.tap(20, 20));
    ASSERT_EQ(second.size(), 2U);
    EXPECT_TRUE(second[0].starts_with("RAW_TEST_HIT "));
    EXPECT_EQ(second[1], "ERROR capture_lost surface destroyed");
    EXPECT_EQ(gists(phone.tap(30, 30)).size(), 1U);
}

TEST_F(TouchScreenTest, DescribesItsDisplaysInTheDocument) {
    TouchScreenScript script;
    script.device_model = "ABC \"1\"";
    script.geometry = {{1600.0, 2560.0}, {2560.0, 1600.0}, 90};
    script.extra_members = R"("externalDisplays":[{"displayId":3}])";
    Phone phone(clock, script);
    const auto sent = phone.logic.screen_state();
    ASSERT_TRUE(sent.starts_with("DSTATE - 1 {")) << sent;
    const auto document = nlohmann::json::parse(sent.substr(11));
    EXPECT_EQ(document["topologyEpoch"], 1);
    EXPECT_EQ(document["topologyKind"], "internal");
    EXPECT_EQ(document["deviceModel"], "ABC \"1\"");
    EXPECT_TRUE(document["nativeWidth"].is_number_integer());
    EXPECT_EQ(document["nativeWidth"], 1600);
    EXPECT_EQ(document["nativeHeight"], 2560);
    EXPECT_EQ(document["effectiveSizeTrust"], "trusted");
    EXPECT_EQ(document["effectiveLogicalWidth"], 1600);  // a wide tablet's portrait is its rotation 270
    EXPECT_EQ(document["defaultDisplay"]["rotation"], 270);
    EXPECT_FALSE(document.contains("targetDisplayId"));
    EXPECT_EQ(document["externalDisplays"][0]["displayId"], 3);
}

}  // namespace
}  // namespace vokta::testing::phone_app
