// `feedback_upload_logs` through the dispatcher against the cloud service double: the three
// requests, the archive as stored read back with zipinfo, and the refusals before any work.
#include "desktop/feedback/feedback_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/commands/app_data_dir.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/session/cloud_command_test_support.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::feedback {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class FeedbackCommands : public session::testing::CloudCommandTest {
protected:
    void SetUp() override {
        app.state().manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{scratch.path()}));
    }

    session::testing::Answer call(std::string_view payload) {
        return CloudCommandTest::call(feedback_command_entries(), "feedback_upload_logs", payload);
    }

    void put(const std::string& name, std::string_view text) { vokta::testing::write_file(scratch.path() / name, text); }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.path);
        return out;
    }

    // The names in the archive the storage received.
    std::vector<std::string> stored_names() {
        std::string archive;
        for (const auto& request : service.requests()) {
            if (request.method == "PUT") archive = request.body;
        }
        const auto file = outside.path() / "stored.zip";
        std::ofstream(file, std::ios::binary) << archive;
        platform::ProcessSpec spec;
        spec.argv = {"zipinfo", "-1", file.string()};
        spec.timeout = std::chrono::seconds(30);
        const auto listed = platform::run_process(spec);
        std::vector<std::string> names;
        std::istringstream lines(listed ? listed->stdout_text : "");
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        return names;
    }

    json::Value report() const {
        const auto reports = service.requests_to("/feedback/logs");
        if (reports.empty()) return json::Value(nullptr);
        return json::parse(reports.back().body).value_or(json::Value(nullptr));
    }

    vokta::testing::ScratchFolder scratch;
    vokta::testing::ScratchFolder outside;
};

TEST_F(FeedbackCommands, UploadsTheBundleWithoutTrustFilesAndWithTheDefaultTitle) {
    put("logs/vokta.2026-12-16.log", "line\n");
    put("ruzadi-raw-test-logs/sweep.log", "sweep\n");
    put("cursor-link-trust.json", "{}");
    put("cursor-link-trust.json.bak", "{}");
    const auto priority = (scratch.path() / "ruzadi-raw-test-logs").string();
    const auto answer = call(R"({"args":{"title":"   ","description":null,"tag":"Driver activation #42",)"
                             R"("priority":[")" + priority + R"("],"language":"en-US"}})");
    ASSERT_TRUE(answer.first) << answer.second;
    const json::Value result = answer_json(answer);
    EXPECT_TRUE(result["id"].is_number_integer()) << answer.second;
    EXPECT_THAT(result["objectKey"].get<std::string>(), HasSubstr("vokta-logs.zip"));
    ASSERT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(targets()[0], "POST /feedback/logs/upload-sessions");
    EXPECT_THAT(targets()[1], StartsWith("PUT "));
    EXPECT_EQ(targets()[2], "POST /feedback/logs");
    EXPECT_THAT(stored_names(), ElementsAre("ruzadi-raw-test-logs/sweep.log", "logs/vokta.2026-12-16.log",
                                            "manifest.json"));
    const json::Value sent = report();
    EXPECT_EQ(sent["tag"], "Driveractivation42");
    EXPECT_THAT(sent["title"].get<std::string>(), StartsWith("linux_"));
    EXPECT_EQ(sent["description"], "");
    EXPECT_FALSE(sent.contains("phone"));
}

TEST_F(FeedbackCommands, TheArrayFormIsAcceptedAndAPeerIsDescribed) {
    put("logs/a.log", "a");
    put("cursor-link-trust.json", R"({"version":1,"device":{"deviceKey":"k","secret":"s","name":"n",)"
                                  R"("appVersion":"2.4.1","lastConnectedAt":"2026-12-16T00:00:00Z"}})");
    const auto link = std::make_shared<cursor_link::CursorLinkState>();
    cursor_link::DeviceFingerprint phone;
    phone.brand = "Pixel";
    phone.model = "7a";
    phone.api = 34;
    link->lock()->display.device = phone;
    app.state().manage(link);
    const auto answer = call(R"({"args":[" my title ","what happened",null,[],"zh-CN"]})");
    ASSERT_TRUE(answer.first) << answer.second;
    const json::Value sent = report();
    EXPECT_EQ(sent["title"], " my title ");
    EXPECT_EQ(sent["description"], "what happened");
    EXPECT_EQ(sent["tag"], "AppLogs");
    EXPECT_THAT(service.requests_to("/feedback/logs").back().body,
                HasSubstr(R"("phone":{"brand":"Pixel","model":"7a","androidApi":34,"appVersion":"2.4.1"})"));

    std::filesystem::remove(scratch.path() / "cursor-link-trust.json");
    ASSERT_TRUE(call(R"({"args":{"language":"en-US"}})").first);
    EXPECT_THAT(service.requests_to("/feedback/logs").back().body,
                HasSubstr(R"("phone":{"brand":"Pixel","model":"7a","androidApi":34,"appVersion":""})"));
}

TEST_F(FeedbackCommands, RefusalsComeBeforeAnyRequest) {
    put("logs/only.ZIP", "z");
    put("logs/x.tmp", "t");
    const auto null_priority = call(R"({"args":{"priority":null,"language":"en-US"}})");
    EXPECT_FALSE(null_priority.first);
    const auto no_language = call(R"({"args":{"title":"t"}})");
    EXPECT_FALSE(no_language.first);
    const auto nothing = call(R"({"args":{"language":"en-US"}})");
    EXPECT_FALSE(nothing.first);
    EXPECT_EQ(answer_json(nothing)["code"], "nothing_to_upload");
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vokta::feedback
