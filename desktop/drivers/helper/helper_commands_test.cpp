#include "desktop/drivers/helper/helper_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/uuid.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/drivers/helper/testing/helper_fixture.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "platform/atomic_file.hpp"
#include "testing/eventually.hpp"

namespace vokta::helper {
namespace {

namespace fs = std::filesystem;
using commands::testing::FakeApp;
using commands::testing::recorded_call;
using journal::DriverJournalEntry;
using journal::DriverJournalEvent;
using journal::DriverJournalOutcome;
using Answer = std::pair<bool, std::string>;

class HelperCommands : public testing::HelperFixture {
protected:
    HelperCommands() {
        app.state().manage(state);
        app.state().manage(journal);
        app.state().manage(runtime);
    }
    ~HelperCommands() override { runtime->stop(); }

    std::shared_ptr<commands::testing::RecordedAnswer> start(std::string name, std::string_view payload) {
        auto recorded = recorded_call(std::move(name), *json::parse(payload));
        EXPECT_TRUE(commands::dispatch(helper_command_entries(), app, std::move(recorded.call)));
        return recorded.answer;
    }

    Answer call(std::string name, std::string_view payload = "{}") {
        const auto answer = start(std::move(name), payload);
        EXPECT_TRUE(vokta::testing::eventually([&] { return answer->has_value(); }, std::chrono::seconds(60)));
        return answer->value_or(Answer{false, "no answer"});
    }

    json::Value answered(std::string name, std::string_view payload = "{}") {
        const auto [ok, text] = call(std::move(name), payload);
        EXPECT_TRUE(ok) << text;
        return json::parse(text).value_or(json::Value());
    }

    // A stand-in that writes its arguments one a line and answers ok with its trace id, on
    // standard output or in the response file of an elevated run.
    void echoing_helper() const {
        script("printf '%s\\n' \"$@\" > '" + file("args.txt").string() +
               "'\nprev=; resp=\nfor a; do [ \"$prev\" = --response-file ] && resp=$a; prev=$a; done\n"
               "out=\"{\\\"ok\\\":true,\\\"trace_id\\\":\\\"$3\\\"}\"\n"
               "if [ -n \"$resp\" ]; then printf '%s' \"$out\" > \"$resp\"; else printf '%s\\n' \"$out\"; fi");
    }

    std::vector<std::string> echoed() const {
        std::vector<std::string> lines;
        const auto text = platform::read_file(file("args.txt"));
        if (!text) return lines;
        std::size_t begin = 0;
        for (std::size_t end; (end = text->find('\n', begin)) != std::string::npos; begin = end + 1) {
            lines.push_back(text->substr(begin, end - begin));
        }
        return lines;
    }

    std::vector<DriverJournalEntry> entries() const { return journal::read_journal(*journal, 500); }

    FakeApp app;
    std::shared_ptr<DriverHelperState> state = make_state();
    std::shared_ptr<journal::DriverJournal> journal = journal::init_journal(scratch.path() / "diagnostics",
                                                                            std::nullopt);
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
};

TEST_F(HelperCommands, BuildTheirArgumentListsRunnersAndJournalEntries) {
    struct Case {
        std::string name;
        std::string payload;
        std::vector<std::string> args;  // "<id>" stands for the trace id
        bool elevated;
        std::optional<DriverJournalEvent> event;
    };
    const std::string metadata_id = R"({"operationTraceId":"<id>"})";
    const std::vector<Case> cases{
        // The oldest entry of the journal, behind those read back below.
        {"driver_helper_bind",
         R"({"args":{"instanceId":"i","interfaceGuid":null,"elevated":true,"packageZipPath":"p.zip",)"
         R"("packageSha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}})",
         {"bind", "--trace-id", "<id>", "--instance-id", "i", "--manufacturer", "Merzo", "--product", "VoktaM0",
          "--recovery-metadata", metadata_id, "--package-zip", "p.zip", "--package-sha256",
          "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
         true,
         DriverJournalEvent::DriverInstall},
        {"driver_helper_inspect", R"({"args":{}})", {"inspect", "--trace-id", "<id>"}, false, std::nullopt},
        {"driver_helper_inspect",
         R"({"args":{"vid":["18d1","x y"],"pid":["4EE7"]}})",
         {"inspect", "--trace-id", "<id>", "--vid", "18d1", "--vid", "x y", "--pid", "4EE7"},
         false,
         std::nullopt},
        {"driver_helper_bind",
         R"({"args":{"instanceId":"USB\\VID_18D1&MI_01\\7"}})",
         {"bind", "--trace-id", "<id>", "--instance-id", R"(USB\VID_18D1&MI_01\7)", "--manufacturer", "Merzo",
          "--product", "VoktaM0", "--recovery-metadata", metadata_id},
         false,
         DriverJournalEvent::DriverInstall},
        {"driver_helper_bind",
         R"({"args":{"instanceId":"","interfaceGuid":"{g}","packageZipPath":null,"elevated":true,)"
         R"("recoveryMetadata":{"packageKey":"drv_1","operationTraceId":"old","packageSource":5}}})",
         {"bind", "--trace-id", "<id>", "--instance-id", "", "--manufacturer", "Merzo", "--product", "VoktaM0",
          "--recovery-metadata", R"({"operationTraceId":"<id>","packageKey":"drv_1","packageSource":5})",
          "--interface-guid", "{g}"},
         true,
         DriverJournalEvent::DriverInstall},
        {"driver_helper_bind",
         R"({"args":{"instanceId":"i","interfaceGuid":null,"dryRun":true,"elevated":true,"packageZipPath":"p.zip",)"
         R"("recoveryMetadata":[1,{"b":1,"a":2}]}})",
         {"bind", "--trace-id", "<id>", "--instance-id", "i", "--manufacturer", "Merzo", "--product", "VoktaM0",
          "--recovery-metadata", R"([1,{"a":2,"b":1}])", "--dry-run", "--package-zip", "p.zip"},
         false,
         std::nullopt},
        {"driver_helper_bind",
         R"({"args":{"instanceId":"t","recoveryMetadata":"packageKey"}})",
         {"bind", "--trace-id", "<id>", "--instance-id", "t", "--manufacturer", "Merzo", "--product", "VoktaM0",
          "--recovery-metadata", R"("packageKey")"},
         false,
         DriverJournalEvent::DriverInstall},
        {"driver_helper_restore",
         R"({"args":{"stateFile":"C:\\s.json"}})",
         {"restore", "--trace-id", "<id>", "--state-file", R"(C:\s.json)"},
         false,
         DriverJournalEvent::DriverRestore},
        {"driver_helper_restore",
         R"({"args":{"stateFile":"s","dryRun":true,"elevated":true}})",
         {"restore", "--trace-id", "<id>", "--state-file", "s", "--dry-run"},
         false,
         std::nullopt},
        {"driver_cleanup_temp_drivers",
         R"({"args":{}})",
         {"cleanup", "--trace-id", "<id>"},
         true,
         DriverJournalEvent::TempDriverCleanup},
        {"driver_cleanup_temp_drivers",
         R"({"args":{"oemInf":["oem1.inf","oem2.inf"],"all":true,"dryRun":true}})",
         {"cleanup", "--trace-id", "<id>", "--oem-inf", "oem1.inf", "--oem-inf", "oem2.inf", "--all", "--dry-run"},
         false,
         std::nullopt},
        {"driver_list_recovery_points", "{}", {"list-recovery-points", "--trace-id", "<id>"}, false, std::nullopt},
        {"driver_list_temp_drivers", "{}", {"enum-temp-drivers", "--trace-id", "<id>"}, false, std::nullopt},
    };
    echoing_helper();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.payload);
        const auto before = entries().size();
        const auto answer = answered(c.name, c.payload);
        const std::string id = answer["trace_id"].get<std::string>();
        EXPECT_TRUE(common::is_uuid_v4(id)) << id;
        auto expected = c.args;
        for (auto& argument : expected) {
            for (std::size_t at; (at = argument.find("<id>")) != std::string::npos;) argument.replace(at, 4, id);
        }
        auto got = echoed();
        if (c.elevated) {
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(got[got.size() - 2], "--response-file");
            got.resize(got.size() - 2);
        }
        EXPECT_EQ(got, expected);
        const auto after = entries();
        ASSERT_EQ(after.size(), before + (c.event ? 1 : 0));
        if (c.event) {
            const auto& entry = after.front();
            EXPECT_EQ(entry.event, *c.event);
            EXPECT_EQ(entry.outcome, DriverJournalOutcome::Ok);
            EXPECT_EQ(entry.code, std::nullopt);
            EXPECT_EQ(entry.trace_id, id);
            EXPECT_TRUE(common::is_uuid_v4(entry.event_id));
            EXPECT_NE(entry.event_id, id);
        }
    }
    // The package fields come only from texts of the metadata object the web app sent.
    const auto journalled = entries();
    ASSERT_GE(journalled.size(), 5u);
    const auto& text_metadata = journalled[2];
    EXPECT_EQ(text_metadata.instance_id, "t");
    EXPECT_EQ(text_metadata.package_key, std::nullopt);
    EXPECT_EQ(text_metadata.package_source, std::nullopt);
    const auto& with_key = journalled[3];
    EXPECT_EQ(with_key.instance_id, "");
    EXPECT_EQ(with_key.package_key, "drv_1");
    EXPECT_EQ(with_key.package_source, std::nullopt);
    EXPECT_EQ(with_key.hardware_id, std::nullopt);
    const auto& defaults = journalled[4];
    EXPECT_EQ(defaults.instance_id, R"(USB\VID_18D1&MI_01\7)");
    EXPECT_EQ(defaults.package_key, std::nullopt);
}

TEST_F(HelperCommands, BadArgumentsAreRefusedBeforeAnythingRuns) {
    echoing_helper();
    for (const auto& [name, payload] : std::vector<std::pair<std::string, std::string>>{
             {"driver_helper_inspect", R"({"args":{"vid":null}})"},
             {"driver_helper_inspect", R"({"args":{"vid":[1]}})"},
             {"driver_helper_inspect", "{}"},
             {"driver_helper_bind", R"({"args":{"product":"p"}})"},
             {"driver_helper_restore", R"({"args":{"stateFile":1}})"},
             {"driver_cleanup_temp_drivers", R"({"args":{"all":"yes"}})"},
         }) {
        SCOPED_TRACE(payload);
        const auto [ok, text] = call(name, payload);
        EXPECT_FALSE(ok);
        EXPECT_NE(text.find("args"), std::string::npos) << text;
        EXPECT_NE(text.find(name), std::string::npos) << text;
    }
    EXPECT_FALSE(fs::exists(file("args.txt")));
    EXPECT_TRUE(entries().empty());
}

TEST_F(HelperCommands, RunnerFailuresAnswerAnEnvelopeWithTheTraceId) {
    real_helper();
    consent(R"({"answer":"decline"})");
    const auto declined = answered("driver_helper_bind", R"({"args":{"instanceId":"i","elevated":true}})");
    EXPECT_EQ(declined["ok"], false);
    EXPECT_EQ(declined["error"]["code"], "uac_cancelled");
    EXPECT_EQ(declined["helper_version"], "0.10.3100");
    EXPECT_FALSE(declined.contains("data"));
    const auto journalled = entries();
    ASSERT_EQ(journalled.size(), 1u);
    EXPECT_EQ(journalled[0].event, DriverJournalEvent::DriverInstall);
    EXPECT_EQ(journalled[0].outcome, DriverJournalOutcome::Fail);
    EXPECT_EQ(journalled[0].code, "uac_cancelled");
    EXPECT_EQ(journalled[0].trace_id, declined["trace_id"]);

    // A list whose helper gives no answer: the failure envelope, and lists journal nothing.
    script("exit 4");
    const auto empty = answered("driver_list_temp_drivers");
    EXPECT_EQ(empty["error"]["code"], "helper_empty_output");
    EXPECT_EQ(empty["error"]["message"], "exit=Some(4); stderr=");
    EXPECT_TRUE(common::is_uuid_v4(empty["trace_id"].get<std::string>()));
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(HelperCommands, TheRealHelperAnswersTheListsAndItsOwnFailuresAreJournalled) {
    real_helper();
    const auto listed = answered("driver_helper_inspect", R"({"args":{"vid":["18d1"]}})");
    EXPECT_TRUE(listed.contains("ok")) << listed;
    EXPECT_EQ(listed["trace_id"].is_string(), true);
    const auto cleaned = answered("driver_cleanup_temp_drivers", R"({"args":{}})");
    ASSERT_TRUE(cleaned.contains("ok")) << cleaned;
    // A plain bind of the defaults: the helper refuses it unelevated, and the refusal is journalled.
    const auto bound = answered("driver_helper_bind", R"({"args":{"instanceId":"USB\\VID_18D1&PID_4EE7\\1"}})");
    ASSERT_TRUE(bound.contains("ok")) << bound;
    const auto journalled = entries();
    ASSERT_EQ(journalled.size(), 2u);
    EXPECT_EQ(journalled[1].event, DriverJournalEvent::TempDriverCleanup);
    EXPECT_EQ(journalled[1].outcome, cleaned["ok"] == true ? DriverJournalOutcome::Ok : DriverJournalOutcome::Fail);
    EXPECT_EQ(journalled[1].trace_id, cleaned["trace_id"]);
    EXPECT_EQ(journalled[0].event, DriverJournalEvent::DriverInstall);
    EXPECT_EQ(journalled[0].trace_id, bound["trace_id"]);
    EXPECT_EQ(journalled[0].instance_id, R"(USB\VID_18D1&PID_4EE7\1)");
    EXPECT_EQ(journalled[0].outcome, bound["ok"] == true ? DriverJournalOutcome::Ok : DriverJournalOutcome::Fail);
    if (bound["ok"] == false) {
        EXPECT_EQ(journalled[0].code, bound["error"]["code"].get<std::string>());
    }
    EXPECT_EQ(journalled[0].package_key, std::nullopt);
}

// Gives `good` draws of the system's random source, then fails.
class FailingRandom final : public platform::RandomSource {
public:
    explicit FailingRandom(int good) : good_(good) {}
    platform::Result<void> fill(std::span<std::uint8_t> out) override {
        if (good_-- > 0) return platform::system_random().fill(out);
        return std::unexpected(platform::Error{5, "Input/output error (os error 5)"});
    }

private:
    int good_;
};

TEST_F(HelperCommands, AFailingRandomSourceRejectsTheCallAndNothingRuns) {
    echoing_helper();
    // The trace id, the journal entry's id and the elevated run's response name.
    for (const int good : {0, 1, 2}) {
        SCOPED_TRACE(good);
        FailingRandom random(good);
        HelperSearch search;
        search.current_exe = [dir = app_dir()] { return platform::Result<fs::path>(dir / "vokta"); };
        search.current_dir = [] { return std::optional<fs::path>(); };
        FakeApp other;
        other.state().manage(std::make_shared<DriverHelperState>(std::move(search), random));
        other.state().manage(journal);
        other.state().manage(runtime);
        auto recorded = recorded_call("driver_cleanup_temp_drivers", *json::parse(R"({"args":{}})"));
        ASSERT_TRUE(commands::dispatch(helper_command_entries(), other, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        EXPECT_EQ(recorded.answer->get(), (Answer{false, R"x("Input/output error (os error 5)")x"}));
    }
    EXPECT_FALSE(fs::exists(file("args.txt")));
    EXPECT_TRUE(temp_files().empty());
    EXPECT_TRUE(entries().empty());
}

TEST_F(HelperCommands, AListPastItsTimeOutAnswersTheFailureEnvelope) {
    state->timeouts.lists = std::chrono::milliseconds(300);
    script("sleep 30");
    const auto late = answered("driver_list_recovery_points");
    EXPECT_EQ(late["ok"], false);
    EXPECT_EQ(late["error"], json::Value::parse(R"({"code":"helper_timeout",)"
                                                R"("message":"helper did not exit within 300 ms"})"));
    EXPECT_TRUE(common::is_uuid_v4(late["trace_id"].get<std::string>()));
    EXPECT_TRUE(entries().empty());
}

TEST_F(HelperCommands, OtherCommandsAreServedDuringASlowBind) {
    script("while [ ! -e '" + file("release").string() + "' ]; do sleep 0.02; done; echo '{\"ok\":true}'");
    const auto bind = start("driver_helper_bind", R"({"args":{"instanceId":"i"}})");
    static constexpr auto version_entries = commands::sorted_entries({
        {"app_version", commands::CommandKind::Synchronous,
         [](const commands::CommandContext&) -> commands::CommandOutcome { return json::Value("0.10.3100"); }},
    });
    auto version = recorded_call("app_version", json::Value::object());
    ASSERT_TRUE(commands::dispatch(version_entries, app, std::move(version.call)));
    EXPECT_EQ(version.answer->get(), (Answer{true, R"("0.10.3100")"}));
    EXPECT_FALSE(bind->has_value());
    vokta::testing::write_file(file("release"), "");
    EXPECT_TRUE(vokta::testing::eventually([&] { return bind->has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(bind->get(), (Answer{true, R"({"ok":true})"}));
}

}  // namespace
}  // namespace vokta::helper
