#include "desktop/drivers/journal/journal_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/drivers/journal/testing/journal_entries.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::journal {
namespace {

namespace fs = std::filesystem;
using commands::testing::FakeApp;
using commands::testing::recorded_call;
using Answer = std::pair<bool, std::string>;

class JournalCommands : public ::testing::Test {
protected:
    JournalCommands() { app.state().manage(journal); }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(journal_command_entries(), app, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    json::Value answered(std::string name, std::string_view args = "{}") {
        const auto [ok, text] = call(std::move(name), args);
        EXPECT_TRUE(ok) << text;
        return *json::parse(text);
    }

    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<DriverJournal> journal = init_journal(scratch.path() / "diagnostics", std::nullopt);
    FakeApp app;
};

TEST_F(JournalCommands, WithoutAJournalFileAnswerEmpty) {
    EXPECT_EQ(call("diagnostics_journal", R"({"args":{}})"), (Answer{true, "[]"}));
    const auto exported = answered("diagnostics_export");
    EXPECT_EQ(exported["count"], 0);
    const std::string text = testing::read_text(exported["path"].get<std::string>());
    EXPECT_NE(text.find("\"events\": []"), std::string::npos) << text;
    EXPECT_NE(text.find("\"appVersion\": \"0.10.3100\""), std::string::npos);
    EXPECT_EQ(call("diagnostics_export").second.find(R"({"path":)"), 0u);
}

TEST_F(JournalCommands, AnswersTheNewestEntriesUpToTheClampedLimit) {
    for (unsigned long n = 0; n < 600; ++n) append_journal_entry(*journal, testing::minimal_entry(n));
    append_journal_entry(*journal, testing::full_entry());
    struct Case {
        const char* args;
        std::size_t count;
    };
    for (const auto& c : {Case{R"({"args":{"limit":1000}})", 500}, Case{R"({"args":{"limit":0}})", 1},
                          Case{R"({"args":{}})", 100}, Case{R"({"args":{"limit":3,"other":true}})", 3}}) {
        const auto entries = answered("diagnostics_journal", c.args);
        ASSERT_EQ(entries.size(), c.count) << c.args;
        EXPECT_EQ(entries[0]["event_id"], testing::full_entry().event_id) << c.args;
        if (c.count > 1) {
            EXPECT_EQ(entries[1]["event_id"], testing::numbered_uuid(599)) << c.args;
        }
    }
    // Each entry exactly as its line.
    const auto [ok, text] = call("diagnostics_journal", R"({"args":{"limit":1}})");
    EXPECT_EQ(text, std::string("[") + testing::kFullEntryLine + "]");
}

TEST_F(JournalCommands, RefusesAnUnusableLimit) {
    for (const char* args : {R"({"args":{"limit":-1}})", R"({"args":{"limit":1.5}})", R"({"args":{"limit":null}})",
                             R"({"args":{"limit":"5"}})", R"({"args":7})"}) {
        const auto [ok, text] = call("diagnostics_journal", args);
        EXPECT_FALSE(ok) << args;
        EXPECT_EQ(text.find(R"("invalid args `args` for command `diagnostics_journal`: )"), 0u) << text;
    }
    EXPECT_EQ(call("diagnostics_journal"),
              (Answer{false, R"("command diagnostics_journal missing required key args")"}));
}

TEST_F(JournalCommands, WithoutTheJournalStateTheCallsAreRefused) {
    FakeApp bare;
    for (const char* name : {"diagnostics_journal", "diagnostics_export"}) {
        auto recorded = recorded_call(name, *json::parse(R"({"args":{}})"));
        ASSERT_TRUE(commands::dispatch(journal_command_entries(), bare, std::move(recorded.call)));
        const auto answer = recorded.answer->value_or(Answer{true, "no answer"});
        EXPECT_FALSE(answer.first) << name;
        EXPECT_NE(answer.second.find("state not managed for field `state`"), std::string::npos) << answer.second;
    }
}

}  // namespace
}  // namespace vokta::journal
