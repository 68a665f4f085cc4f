#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/native_loop/testing/bridge_rig.hpp"
#include "testing/eventually.hpp"

namespace vokta::runtime_engine::native_loop {
namespace {

using namespace std::chrono_literals;
using testing::BridgeRig;
using SpawnMode = BridgeRig::SpawnMode;

class EngineBridge : public ::testing::Test {
protected:
    EngineBridge() : bridge(rig.services()) {}

    BridgeRig rig;
    EngineBridgeState bridge;
};

TEST_F(EngineBridge, NativeStartsTakeSessionNumbersInOrderEvenWhenTheyFail) {
    struct Step {
        SpawnMode spawn;
        std::optional<std::string> native_input_error;
        std::expected<void, std::string> answer;
        std::optional<std::uint64_t> session;
    };
    const Step steps[] = {
        {SpawnMode::run, std::nullopt, {}, 0},
        {SpawnMode::fail, std::nullopt,
         std::unexpected(std::string("engine_thread_spawn_failed: Resource temporarily unavailable")), std::nullopt},
        // The worker refuses before a session number is taken.
        {SpawnMode::run, "mapping_window_not_open", std::unexpected(std::string("mapping_window_not_open")),
         std::nullopt},
        {SpawnMode::run, std::nullopt, {}, 2},
    };
    for (const Step& step : steps) {
        rig.spawn_mode = step.spawn;
        rig.native_input_error = step.native_input_error;
        EXPECT_EQ(bridge.start(std::nullopt), step.answer);
        EXPECT_EQ(bridge.native_session(), step.session);
        bridge.stop();
        EXPECT_EQ(bridge.running(), Running::stopped);
    }
}

TEST_F(EngineBridge, StopWithoutWaitingRetiresTheThreadAndTheNextStartJoinsIt) {
    log::testing::CapturedLog log;
    ASSERT_TRUE(bridge.start("native"));
    bridge.cancel_motion();
    EXPECT_EQ(bridge.running(), Running::stopped);
    EXPECT_EQ(bridge.submit(engine_bridge::events::HidSessionChanged{}, 0),
              std::unexpected(std::string("engine_not_running")));

    ASSERT_TRUE(bridge.start("native"));
    // The retired engine was joined before the new one began.
    const auto downs = log.find_all("runtime engine thread down (native)");
    ASSERT_EQ(downs.size(), 1U);
    EXPECT_EQ(downs[0].field("session"), "0");
    EXPECT_EQ(bridge.native_session(), 1U);
}

TEST_F(EngineBridge, EngineThatFailsOnItsOwnIsReportedStoppedAndCanStartAgain) {
    log::testing::CapturedLog log;
    rig.failing_waits = true;
    ASSERT_TRUE(bridge.start(std::nullopt));
    ASSERT_TRUE(log.wait_for("runtime engine thread down (native)", 30s));
    EXPECT_EQ(bridge.running(), Running::native);
    EXPECT_EQ(bridge.submit(engine_bridge::events::HidSessionChanged{}, 0),
              std::unexpected(std::string("engine_not_running")));
    rig.failing_waits = false;
    EXPECT_EQ(bridge.start(std::nullopt), (std::expected<void, std::string>{}));
    EXPECT_EQ(bridge.native_session(), 1U);
    EXPECT_TRUE(bridge.submit(engine_bridge::events::HidSessionChanged{}, 0));
}

TEST_F(EngineBridge, RepeatedWebViewStartReEnablesMotionWithoutASecondThread) {
    rig.spawn_mode = SpawnMode::hold;
    ASSERT_TRUE(bridge.start("legacy_webview"));
    EXPECT_TRUE(rig.accumulator.enabled());
    bridge.cancel_motion();
    EXPECT_FALSE(rig.accumulator.enabled());
    // Cancel leaves a web-view engine running.
    EXPECT_EQ(bridge.running(), Running::webview);
    EXPECT_FALSE(bridge.accumulate_motion(3, 4, std::nullopt));

    ASSERT_TRUE(bridge.start("legacy_webview"));
    EXPECT_TRUE(rig.accumulator.enabled());
    EXPECT_TRUE(bridge.accumulate_motion(3, 4, std::nullopt));
    EXPECT_EQ(rig.spawns, 1);
    EXPECT_EQ(bridge.start("native"), std::unexpected(std::string("engine_input_path_mismatch")));
    rig.release();
    bridge.stop();
    EXPECT_FALSE(bridge.accumulate_motion(3, 4, std::nullopt));
}

TEST_F(EngineBridge, IosCheckReportsReachTheTraceOnlyWhileTheIoLogIsOn) {
    ASSERT_TRUE(bridge.start(std::nullopt));
    bridge.io_log_json(R"({"dropped":true})");
    bridge.set_io_log(true);
    ASSERT_TRUE(bridge.submit(engine_bridge::events::IoLogChanged{}, 0));
    bridge.io_log_json(R"({"touches":3})");
    bridge.io_log_json("<not json>");
    vokta::testing::eventually([&] { return rig.app->writer->named("ios_check").size() >= 2; }, 30s, 0us);
    bridge.stop();
    const auto reports = rig.app->writer->named("ios_check");
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(json::to_string(reports[0]), R"({"touches":3})");
    EXPECT_EQ(json::to_string(reports[1]), R"({"raw":"<not json>"})");
}

TEST_F(EngineBridge, QueueFullAfter1024UndrainedRecords) {
    rig.spawn_mode = SpawnMode::hold;
    ASSERT_TRUE(bridge.start(std::nullopt));
    for (int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(bridge.submit(engine_bridge::events::SetTrails{true}, 0)) << i;
    }
    EXPECT_EQ(bridge.submit(engine_bridge::events::SetTrails{true}, 0),
              std::unexpected(std::string("engine_queue_full")));
    // The HID session's notice is dropped quietly.
    bridge.push_session_event();
    rig.release();
    bridge.stop();
}

}  // namespace
}  // namespace vokta::runtime_engine::native_loop
