// The update commands through the dispatcher: the check's answers, and a download of the checked
// offer on the worker thread up to the exit.
#include "desktop/account/app_update/app_update_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "common/md5.hpp"
#include "desktop/account/app_update/app_update_state.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::app_update {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const vokta::testing::HeaderList kJson{{"Content-Type", "application/json"}};

class AppUpdateCommands : public session::testing::CloudCommandTest {
protected:
    void SetUp() override { app.state().manage(update); }
    void TearDown() override {
        service.release_held();
        update->shut_down();
        CloudCommandTest::TearDown();
    }

    session::testing::Answer call(std::string name, std::string_view payload) {
        return CloudCommandTest::call(app_update_command_entries(), std::move(name), payload);
    }

    // Offers an installer with `body` on the next check.
    void offer(std::string_view body, std::string md5) {
        service.script("GET", "/app-update",
                       {.headers = kJson,
                        .body = R"({"update":{"versionName":"9.0","force":false,"url":")" + service.origin() +
                                R"(/releases/setup.exe","size":)" + std::to_string(body.size()) + R"(,"md5":")" + md5 +
                                R"(","contentType":1,"notices":"new"}})"});
        const auto checked = call("app_update_check", R"({"args":{"language":"en-US"}})");
        ASSERT_TRUE(checked.first) << checked.second;
    }

    std::vector<std::string> update_events() {
        const std::scoped_lock lock(app.mutex_);
        std::vector<std::string> out;
        for (const auto& emitted : app.emitted) {
            if (emitted.event == kUpdateEvent) out.push_back(emitted.payload);
        }
        return out;
    }

    std::vector<std::string> lifecycle() {
        const std::scoped_lock lock(mutex);
        return steps;
    }

    void note(std::string step) {
        const std::scoped_lock lock(mutex);
        steps.push_back(std::move(step));
    }

    vokta::testing::ScratchFolder scratch;
    std::mutex mutex;  // guards steps
    std::vector<std::string> steps;
    std::shared_ptr<AppUpdateState> update = std::make_shared<AppUpdateState>(UpdateServices{
        .launch = [this](const std::filesystem::path& path) -> std::expected<void, platform::LaunchFailure> {
            note("launch " + path.filename().string());
            return {};
        },
        .stop_hid_session = [this] { note("stop hid session"); },
        .work_folder = scratch.path(),
        .pause_before_launch = std::chrono::milliseconds(0),
    });
};

TEST_F(AppUpdateCommands, TheCheckAnswersTheOfferOrNull) {
    struct Case {
        const char* body;
        bool ok;
        const char* answer;  // the whole answer, or a part of it
    };
    const Case cases[] = {
        {"{}", true, "null"},
        {R"({"update":null})", true, "null"},
        {R"({"update":{"versionName":"2.0","force":true,"url":"https://x.test/s.exe","size":12,"md5":"ab",)"
         R"("contentType":255,"notices":"n","extra":1},"more":2})",
         true,
         R"({"versionName":"2.0","force":true,"url":"https://x.test/s.exe","size":12,"md5":"ab",)"
         R"("contentType":255,"notices":"n"})"},
        {R"({"update":{"versionName":"2.0","force":true,"url":"u","size":12,"md5":"ab","contentType":1}})", false,
         "invalid_response"},
        {R"({"update":{"versionName":"2.0","force":true,"url":"u","size":12,"md5":"ab","contentType":256,)"
         R"("notices":""}})",
         false, "invalid_response"},
        {R"({"update":{"versionName":"2.0","force":true,"url":"u","size":1.5,"md5":"ab","contentType":1,)"
         R"("notices":""}})",
         false, "invalid_response"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/app-update", {.headers = kJson, .body = c.body});
        const auto answer = call("app_update_check", R"({"args":{"language":"en-US"}})");
        EXPECT_EQ(answer.first, c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(answer.second, c.answer) << c.body;
        } else {
            EXPECT_THAT(answer.second, HasSubstr(c.answer)) << c.body;
        }
    }
    const std::size_t before = service.requests().size();
    EXPECT_FALSE(call("app_update_check", R"({"args":{}})").first);
    EXPECT_EQ(service.requests().size(), before);
}

TEST_F(AppUpdateCommands, ADownloadOfTheCheckedOfferEndsInTheExitAfterTheLaunch) {
    // Without an offer there is nothing to verify, so nothing is fetched.
    EXPECT_EQ(call("app_update_download", R"({"args":{}})").second, "null");
    EXPECT_TRUE(vokta::testing::eventually([&] { return !update_events().empty(); }));
    EXPECT_THAT(update_events(), ElementsAre(R"({"kind":"error","received":0,"total":0,"code":"update_unverified"})"));

    const std::string body(100'000, 'v');
    offer(body, common::md5_hex(body));
    service.script("GET", "/releases/setup.exe", {.body = body});
    // Whatever the web app passes, the checked offer is what is fetched.
    const auto answer = call("app_update_download", R"({"args":{"url":"https://elsewhere.test/x.exe","expectedMd5":"",)"
                                                    R"("expectedSize":0,"versionName":"evil/../name"}})");
    EXPECT_EQ(answer.second, "null");
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const std::scoped_lock lock(app.mutex_);
        return app.exit_code == 0;
    }));
    EXPECT_THAT(lifecycle(), ElementsAre("launch Vokta-9.0-setup.exe", "stop hid session"));
    const auto events = update_events();
    EXPECT_EQ(events.at(1), R"({"kind":"progress","received":0,"total":100000,"code":""})");
    EXPECT_EQ(events.back(), R"({"kind":"done","received":100000,"total":100000,"code":""})");
}

TEST_F(AppUpdateCommands, OneDownloadRunsAtATimeAndShutDownEndsIt) {
    const std::string body(1000, 'w');
    offer(body, common::md5_hex(body));
    service.script("GET", "/releases/setup.exe", {.body = body, .hold = true});
    EXPECT_EQ(call("app_update_download", "{}").second, "null");
    ASSERT_TRUE(vokta::testing::eventually([&] { return service.held_count() == 1; }));
    const auto second = call("app_update_download", "{}");
    EXPECT_FALSE(second.first);
    EXPECT_EQ(second.second, R"("update_download_running")");

    // The held answer never comes: shutting down ends the transfer and joins the worker.
    update->shut_down();
    EXPECT_TRUE(lifecycle().empty());
    const std::scoped_lock lock(app.mutex_);
    EXPECT_EQ(app.exit_code, -1);
}

}  // namespace
}  // namespace vokta::app_update
