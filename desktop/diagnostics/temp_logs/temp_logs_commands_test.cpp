// The two commands over a scratch application data folder: their answers, the root's failure
// and the clear's log line.
#include "desktop/diagnostics/temp_logs/temp_logs_commands.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::temp_logs {
namespace {

using Answer = std::pair<bool, std::string>;

class TempLogCommands : public ::testing::Test {
protected:
    TempLogCommands() { app.state().manage(runtime); }
    ~TempLogCommands() override { runtime->stop(); }

    Answer call(std::string name) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse("{}"));
        EXPECT_TRUE(commands::dispatch(temp_logs_command_entries(), app, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    vokta::testing::ScratchFolder folder;
    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
};

TEST_F(TempLogCommands, WithoutAnApplicationDataFolderBothFail) {
    EXPECT_EQ(call("temp_log_storage_stats"),
              (Answer{false, R"("app_data_unavailable: the application data folder is not known")"}));
    app.state().manage(std::make_shared<commands::AppDataDir>(
        commands::AppDataDir{std::unexpected(std::string("no roaming folder"))}));
    EXPECT_EQ(call("clear_temp_logs"), (Answer{false, R"("app_data_unavailable: no roaming folder")"}));
}

TEST_F(TempLogCommands, StatsAndClearAnswerTheirRecordsAndTheClearIsLogged) {
    app.state().manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{folder.path()}));
    vokta::testing::write_file(folder.path() / "io-trace" / "a.jsonl", "0123456789");
    EXPECT_EQ(call("temp_log_storage_stats"),
              (Answer{true,
                      R"({"totalBytes":10,"fileCount":1,"categories":[{"key":"appLogs","fileCount":0,"bytes":0},)"
                      R"({"key":"ioTrace","fileCount":1,"bytes":10},{"key":"runtimePerf","fileCount":0,"bytes":0},)"
                      R"({"key":"aimingDebug","fileCount":0,"bytes":0},{"key":"rawTests","fileCount":0,"bytes":0},)"
                      R"({"key":"diagnostics","fileCount":0,"bytes":0}]})"}));

    const log::testing::CapturedLog captured;
    const auto [ok, text] = call("clear_temp_logs");
    ASSERT_TRUE(ok) << text;
    EXPECT_TRUE(text.starts_with(R"({"bytesReclaimed":10,"filesCleared":1,"filesRemoved":0,"failedFiles":0,)"
                                 R"("stats":{"totalBytes":0,)"))
        << text;
    const auto event = captured.find("temporary diagnostic logs cleared; logging continues");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->target, "vokta_lib::temp_logs");
    EXPECT_EQ(event->field("bytes_reclaimed"), "10");
    EXPECT_EQ(event->field("files_cleared"), "1");
    EXPECT_EQ(event->field("files_removed"), "0");
    EXPECT_EQ(event->field("failed_files"), "0");
}

}  // namespace
}  // namespace vokta::temp_logs
