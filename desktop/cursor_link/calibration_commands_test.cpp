// The display, cursor-context and raw-test commands as the web app calls them, on a link with the
// phone app double linked.
#include "desktop/cursor_link/calibration_commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/cursor_link/calibration_test_support.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "testing/eventually.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
namespace ws = platform::window_shell;
namespace ph = testing::phone;
using Answer = std::pair<bool, std::string>;

struct CalibrationCommands : ::testing::Test {
    testing::LinkedPhone linked;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);

    void SetUp() override {
        linked.rig.app.state().manage(runtime);
        linked.rig.app.state().manage(linked.rig.link);
    }
    void TearDown() override { runtime->stop(); }

    Answer call(std::string name, const std::string& payload = "{}") {
        auto answered = std::make_shared<std::promise<Answer>>();
        auto answer = answered->get_future();
        ws::CommandReply reply([answered](bool ok, std::string text) { answered->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(commands::dispatch(calibration_command_entries(), linked.rig.app,
                                       ws::CommandCall{std::move(name), *json::parse(payload), "main", reply}));
        if (answer.wait_for(30s) != std::future_status::ready) return {false, "no answer"};
        return answer.get();
    }
};

TEST_F(CalibrationCommands, DisplayReadsAreNullUntilThePhoneReports) {
    for (const char* name : {"cursor_link_display_state", "cursor_link_rotation", "cursor_link_device"}) {
        EXPECT_EQ(call(name), (Answer{true, "null"})) << name;
    }
    // The document comes back as the phone wrote it: order, repeated members, number forms, blanks.
    constexpr std::string_view phone_text = R"({"topologyEpoch":3,"b":1, "a":2.50,"b":[1e0]})";
    linked.app->send_display_state(phone_text);
    linked.app->send_rotation(90, 2400, 1080);
    ASSERT_TRUE(vokta::testing::eventually([&] { return call("cursor_link_rotation").second != "null"; }));
    EXPECT_EQ(call("cursor_link_rotation"), (Answer{true, R"({"surfaceRotation":90,"wPx":2400,"hPx":1080})"}));
    EXPECT_EQ(call("cursor_link_display_state"),
              (Answer{true, R"({"topologyEpoch":3,"state":)" + std::string(phone_text) + "}"}));
    const auto told = linked.rig.events({kCalEvent});
    EXPECT_NE(std::ranges::find(told,
                                R"({"kind":"displayState","topologyEpoch":3,"state":)" + std::string(phone_text) + "}"),
              told.end());
}

TEST_F(CalibrationCommands, CursorContextArgumentsAreCheckedBeforeAnythingIsSent) {
    const std::string box = R"("cursorDisplayId":0,"x":0,"y":0,"w":100,"h":50)";
    for (const std::string generation : {"1.5", "-1"}) {
        const auto [ok, text] = call("cursor_link_cursor_context", R"({"epoch":1,"generation":)" + generation +
                                                                       R"(,"topologyKind":"internal",)" + box + "}");
        EXPECT_FALSE(ok) << generation;
        EXPECT_NE(text.find("generation"), std::string::npos) << text;
    }
    EXPECT_EQ(call("cursor_link_cursor_context",
                   R"({"epoch":1,"generation":1,"topologyKind":"in ternal",)" + box + "}"),
              (Answer{false, R"("cursor_context_invalid")"}));
    EXPECT_TRUE(linked.app->received_of<ph::CursorContext>().empty());
    EXPECT_EQ(call("cursor_link_cursor_context", R"({"epoch":1,"generation":2,"topologyKind":"internal",)" + box + "}"),
              (Answer{true, "true"}));
}

TEST_F(CalibrationCommands, RawTestCommandsAnswerTheStatusInTableOrder) {
    EXPECT_EQ(call("cursor_link_raw_test_status"),
              (Answer{true, R"({"active":false,"sessionId":null,"orientation":null,"logPath":null})"}));
    EXPECT_EQ(call("cursor_link_raw_test_end"), (Answer{true, "null"}));
    EXPECT_FALSE(call("cursor_link_raw_test_begin", R"({"options":{"selfTest":1}})").first);
    EXPECT_FALSE(call("cursor_link_raw_test_begin", R"({"options":[true,false]})").first);
    EXPECT_EQ(call("cursor_link_raw_test_begin", R"({"options":[true]})"), (Answer{false, R"("mapping_run_active")"}));
    const auto [ok, status] = call("cursor_link_raw_test_begin", R"({"options":null})");
    ASSERT_TRUE(ok) << status;
    EXPECT_EQ(status.rfind(R"({"active":true,"sessionId":")", 0), 0U) << status;
    EXPECT_NE(status.find(R"(","orientation":"portrait","logPath":")"), std::string::npos) << status;
    EXPECT_EQ(call("cursor_link_raw_test_tap", R"({"xPct":100.5,"yPct":0})"),
              (Answer{false, R"("raw_test_point_invalid")"}));
    EXPECT_EQ(call("cursor_link_raw_test_tap", R"({"xPct":100,"yPct":0})"), (Answer{true, "null"}));
    EXPECT_EQ(call("cursor_link_raw_test_set_orientation", R"({"target":"sideways"})"),
              (Answer{false, R"("raw_test_orientation_invalid")"}));
    EXPECT_EQ(call("cursor_link_raw_test_end"), (Answer{true, "null"}));
    EXPECT_EQ(linked.hid->stop_count(), 1);
}

TEST(PauseUnlessFlag, EndsWhenTheFlagIsSetOrAfterAQuarterSecond) {
    std::atomic<bool> flag{true};
    EXPECT_TRUE(pause_unless_flag(flag));
    flag = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pause_unless_flag(flag));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

}  // namespace
}  // namespace vokta::cursor_link
