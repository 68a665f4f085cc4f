// The feedback commands through the dispatcher: the uploads against the cloud service double
// (the three requests, the archive as stored read back with zipinfo and unzip, the refusals
// before any work) and the USB diagnosis over a scripted USB layer.
#include "desktop/diagnostics/feedback/feedback_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "pal/fake_usb_backend.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::feedback {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Listing = std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError>;

class FeedbackCommands : public session::testing::CloudCommandTest {
protected:
    void SetUp() override {
        app.state().manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{scratch.path()}));
    }

    session::testing::Answer call(std::string_view payload, std::string name = "feedback_upload_logs") {
        return CloudCommandTest::call(feedback_command_entries(), std::move(name), payload);
    }

    void put(const std::string& name, std::string_view text) {
        vokta::testing::write_file(scratch.path() / name, text);
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.path);
        return out;
    }

    // The archive the storage received, as a file for the zip tools.
    std::string stored_archive() {
        std::string archive;
        for (const auto& request : service.requests()) {
            if (request.method == "PUT") archive = request.body;
        }
        const auto file = outside.path() / "stored.zip";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << archive;
        return file.string();
    }

    static std::string run(std::vector<std::string> argv) {
        platform::ProcessSpec spec;
        spec.argv = std::move(argv);
        spec.timeout = std::chrono::seconds(30);
        const auto done = platform::run_process(spec);
        return done ? done->stdout_text : std::string();
    }

    // The names in the archive the storage received.
    std::vector<std::string> stored_names() {
        std::vector<std::string> names;
        std::istringstream lines(run({"zipinfo", "-1", stored_archive()}));
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        return names;
    }

    json::Value stored_manifest() {
        return json::parse(run({"unzip", "-p", stored_archive(), "manifest.json"})).value_or(json::Value(nullptr));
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
                             R"("priority":[")" +
                             priority + R"("],"language":"en-US"}})");
    ASSERT_TRUE(answer.first) << answer.second;
    const json::Value result = answer_json(answer);
    EXPECT_TRUE(result["id"].is_number_integer()) << answer.second;
    EXPECT_THAT(result["objectKey"].get<std::string>(), HasSubstr("vokta-logs.zip"));
    ASSERT_EQ(service.requests().size(), 3u);
    EXPECT_EQ(targets()[0], "POST /feedback/logs/upload-sessions");
    EXPECT_THAT(targets()[1], StartsWith("PUT "));
    EXPECT_EQ(targets()[2], "POST /feedback/logs");
    EXPECT_THAT(stored_names(),
                ElementsAre("ruzadi-raw-test-logs/sweep.log", "logs/vokta.2026-12-16.log", "manifest.json"));
    const json::Value sent = report();
    EXPECT_EQ(sent["tag"], "Driveractivation42");
    EXPECT_THAT(sent["title"].get<std::string>(), StartsWith("linux_"));
    EXPECT_EQ(sent["description"], "");
    EXPECT_FALSE(sent.contains("phone"));
}

// The phone comes from the hook the composition root hands over (the cursor link's side of it is
// held in desktop/shell/lib/diag_phone_link_test.cpp), asked with the application data folder at
// each upload.
TEST_F(FeedbackCommands, TheArrayFormIsAcceptedAndAPeerIsDescribed) {
    put("logs/a.log", "a");
    std::vector<std::optional<std::filesystem::path>> asked;
    std::optional<core::api::FeedbackDeviceInfo> phone = core::api::FeedbackDeviceInfo{
        .brand = "Pixel", .model = "7a", .android_api = 34, .app_version = "2.4.1"};
    FeedbackServices services;
    services.describe_phone = [&](const std::optional<std::filesystem::path>& app_data) {
        asked.push_back(app_data);
        return phone;
    };
    app.state().manage(std::make_shared<FeedbackServices>(std::move(services)));
    const auto answer = call(R"({"args":[" my title ","what happened",null,[],"zh-CN"]})");
    ASSERT_TRUE(answer.first) << answer.second;
    const json::Value sent = report();
    EXPECT_EQ(sent["title"], " my title ");
    EXPECT_EQ(sent["description"], "what happened");
    EXPECT_EQ(sent["tag"], "AppLogs");
    EXPECT_THAT(service.requests_to("/feedback/logs").back().body,
                HasSubstr(R"("phone":{"brand":"Pixel","model":"7a","androidApi":34,"appVersion":"2.4.1"})"));
    EXPECT_THAT(asked, ElementsAre(std::optional(scratch.path())));

    phone->app_version.clear();
    ASSERT_TRUE(call(R"({"args":{"language":"en-US"}})").first);
    EXPECT_THAT(service.requests_to("/feedback/logs").back().body,
                HasSubstr(R"("phone":{"brand":"Pixel","model":"7a","androidApi":34,"appVersion":""})"));

    phone.reset();
    ASSERT_TRUE(call(R"({"args":{"language":"en-US"}})").first);
    EXPECT_FALSE(report().contains("phone"));
    EXPECT_EQ(asked.size(), 3u);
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

TEST_F(FeedbackCommands, TheDiagnosisAnswersTheSummaryAndThePathOfTheReportItWrote) {
    const auto backend = std::make_shared<vokta_pal::testing::FakeUsbBackend>();
    backend->on_enumerate = [](int) -> Listing {
        auto accessory = vokta_pal::testing::make_device(0x18D1, 0x2D01, "bus-001/addr-007", std::nullopt);
        accessory.capability = vokta_pal::UsbCapability::AoaAccessory;
        return std::vector{accessory};
    };
    app.state().manage<vokta_pal::UsbBackend>(backend);

    const auto answer = call("{}", "feedback_diagnose_usb");
    ASSERT_TRUE(answer.first) << answer.second;
    const std::regex written(
        R"re(\{"summary":"18d1:2d01 \? \[AoaAccessory, AOA\]","deviceCount":1,"logPath":"(.+)"\})re");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(answer.second, match, written)) << answer.second;
    const std::filesystem::path report(match[1].str());
    EXPECT_EQ(report.parent_path(), scratch.path() / "logs");
    EXPECT_TRUE(std::filesystem::is_regular_file(report)) << report;

    std::filesystem::remove_all(scratch.path() / "logs");
    put("logs", "a file where the folder belongs");
    EXPECT_EQ(call("{}", "feedback_diagnose_usb"),
              (session::testing::Answer{
                  true, R"({"summary":"18d1:2d01 ? [AoaAccessory, AOA]","deviceCount":1,"logPath":""})"}));
}

TEST_F(FeedbackCommands, TheDiagnosisWithoutTheUsbLayerFailsWithAPlainText) {
    const auto answer = call("{}", "feedback_diagnose_usb");
    EXPECT_FALSE(answer.first);
    EXPECT_TRUE(answer_json(answer).is_string()) << answer.second;
}

TEST_F(FeedbackCommands, TheNewestReportByItsWriteTimeIsUploadedAloneWithItsManifest) {
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto report_at = [&](const std::string& name, std::chrono::hours age) {
        put("logs/" + name, "report\n");
        std::filesystem::last_write_time(scratch.path() / "logs" / name, now - age);
    };
    report_at("usb-diagnose-20261217-020000.log", std::chrono::hours(1));
    report_at("usb-diagnose-20261216-220000.log", std::chrono::hours(0));
    put("logs/vokta.2026-12-16.log", "not a report\n");

    const auto answer = call(R"({"args":["zh-CN"]})", "feedback_upload_usb_diagnose");
    ASSERT_TRUE(answer.first) << answer.second;
    EXPECT_THAT(answer_json(answer)["objectKey"].get<std::string>(), HasSubstr("vokta-usb-diagnose.zip"));
    ASSERT_EQ(targets().size(), 3u);
    const auto session_request = service.requests_to("/feedback/logs/upload-sessions").at(0);
    EXPECT_EQ(session_request.header("Accept-Language"), "zh-CN");
    EXPECT_EQ(json::parse(session_request.body).value_or(json::Value(nullptr))["tag"], "UsbDiagnose");
    EXPECT_THAT(stored_names(), ElementsAre("logs/usb-diagnose-20261216-220000.log", "manifest.json"));
    const json::Value manifest = stored_manifest();
    EXPECT_EQ(manifest["tag"], "UsbDiagnose");
    EXPECT_EQ(manifest["fileCount"], json::Value(std::uint64_t{1}));
    EXPECT_EQ(json::to_string(manifest["skipped"]), "[]");
    const json::Value sent = report();
    EXPECT_EQ(sent["tag"], "UsbDiagnose");
    EXPECT_THAT(sent["title"].get<std::string>(), StartsWith("linux_"));
    EXPECT_EQ(sent["description"], "");
    EXPECT_EQ(sent["deviceKey"], "");
    EXPECT_EQ(sent["sessionId"], "");
    EXPECT_FALSE(sent.contains("phone"));
}

TEST_F(FeedbackCommands, WithoutAReportTheUploadHasNothingToSend) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no logs folder", [] {}},
        {"an empty logs folder", [&] { std::filesystem::create_directories(scratch.path() / "logs"); }},
        {"logs of other kinds",
         [&] {
             put("logs/vokta.2026-12-16.log", "x");
             put("usb-diagnose-1.log", "top level");
         }},
    };
    for (const auto& c : cases) {
        c.arrange();
        const auto answer = call(R"({"args":{"language":"en-US"}})", "feedback_upload_usb_diagnose");
        EXPECT_FALSE(answer.first) << c.name;
        EXPECT_EQ(answer_json(answer)["code"], "nothing_to_upload") << c.name << ": " << answer.second;
    }
    EXPECT_FALSE(call(R"({"args":{}})", "feedback_upload_usb_diagnose").first);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vokta::feedback
