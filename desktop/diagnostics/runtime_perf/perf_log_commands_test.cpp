// The perf-log commands: each appends to its own log and answers the file's path or the failure.
#include "desktop/diagnostics/runtime_perf/perf_log_commands.hpp"

#include <gtest/gtest.h>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/diagnostics/runtime_perf/perf_log.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::runtime_perf {
namespace {

using Answer = std::pair<bool, std::string>;

class PerfLogCommands : public ::testing::Test {
protected:
    PerfLogCommands() { app.state().manage(runtime); }
    ~PerfLogCommands() override { runtime->stop(); }

    Answer call(std::string name, std::string_view args) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(perf_log_command_entries(), app, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    vokta::testing::ScratchFolder folder;
    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
};

TEST_F(PerfLogCommands, EachCommandWritesItsOwnLog) {
    EXPECT_EQ(
        call("runtime_perf_log", R"({"line":"x"})"),
        (Answer{
            false,
            R"("state not managed for field `sink` on command `runtime_perf_log`. You must call `.manage()` before using this command")"}));
    app.state().manage(std::make_shared<RuntimePerfLog>(folder.path()));
    app.state().manage(std::make_shared<AimingDebugLog>(std::nullopt));

    const auto [ok, path] = call("runtime_perf_log", R"({"line":"{\"kind\":\"runtime-perf\"}"})");
    ASSERT_TRUE(ok) << path;
    EXPECT_NE(path.find("/runtime-perf/runtime-perf-"), std::string::npos) << path;
    const auto [aiming_ok, aiming] = call("aiming_debug_log", R"({"line":"a"})");
    EXPECT_FALSE(aiming_ok);
    EXPECT_TRUE(aiming.starts_with("\"app_data_dir: ")) << aiming;
    EXPECT_FALSE(call("runtime_perf_log", R"({"line":3})").first);
}

}  // namespace
}  // namespace vokta::runtime_perf
