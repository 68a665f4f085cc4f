// The driver-package commands through the dispatcher, against the cloud service double, with the
// journal, cache and staging folders of the test's own.
#include "desktop/drivers/packages/install_plan_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/session.hpp"
#include "core/drivers/package_key.hpp"
#include "core/drivers/test_package.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "platform/environment.hpp"
#include "testing/cloud_service/cloud_service_driver_packages.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::packages {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vokta::testing::CloudAnswer;
using journal::DriverJournalEntry;
using journal::DriverJournalEvent;
using journal::DriverJournalOutcome;
namespace test_packages = core::drivers::testing;

constexpr const char* kDossier =
    R"({"os":{"arch":"amd64","name":"windows"},"selected_interface":{"current_driver_state":)"
    R"("needs_winusb_binding","current_service":"usbccgp","function_label":"ADB"},)"
    R"("target":{"hardware_id":"USB\\VID_18D1&PID_4EE2&MI_01","match_scope":"interface"},)"
    R"("template_version":"vokta-driver-temp-v1"})";
constexpr const char* kInstance = "USB\\\\VID_18D1&PID_4EE2&MI_01\\\\7&1";

std::string resolve_payload(std::string_view dossier = kDossier, std::string_view extra = "") {
    return std::string(R"({"args":{"dossier":)") + std::string(dossier) + R"(,"instanceId":")" + kInstance + R"(")" +
           std::string(extra) + R"(,"language":"en"}})";
}

class InstallPlanCommands : public session::testing::CloudCommandTest {
protected:
    InstallPlanCommands() {
        environment->set("VOKTA_DRIVER_CACHE_DIR", (scratch.path() / "cache").string());
        environment->set("XDG_DATA_HOME", (scratch.path() / "local").string());
        environment->set("TMPDIR", (scratch.path() / "tmp").string());
        app.state().manage(journal);
    }

    session::testing::Answer call(std::string name, const std::string& payload) {
        return CloudCommandTest::call(install_plan_command_entries(), std::move(name), payload);
    }

    // Oldest first.
    std::vector<DriverJournalEntry> entries() const {
        auto newest_first = journal::read_journal(*journal, 100);
        return {newest_first.rbegin(), newest_first.rend()};
    }

    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<platform::MapEnvironment> environment = std::make_shared<platform::MapEnvironment>();
    platform::ScopedEnvironment scoped{environment};
    std::shared_ptr<journal::DriverJournal> journal = journal::init_journal(scratch.path() / "diagnostics",
                                                                            std::nullopt);
};

void expect_plan_entries(const std::vector<DriverJournalEntry>& entries, std::string_view source,
                         DriverJournalOutcome verified) {
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, DriverJournalEvent::DriverLookup);
    EXPECT_EQ(entries[0].outcome, DriverJournalOutcome::Ok);
    EXPECT_EQ(entries[1].event, DriverJournalEvent::PackageVerify);
    EXPECT_EQ(entries[1].outcome, verified);
    const std::string key = core::drivers::driver_package_key(json::parse(kDossier).value());
    for (const DriverJournalEntry& entry : entries) {
        EXPECT_EQ(entry.package_source, source);
        EXPECT_EQ(entry.package_key, key);
        EXPECT_EQ(entry.hardware_id, "USB\\VID_18D1&PID_4EE2&MI_01");
        EXPECT_EQ(entry.instance_id, "USB\\VID_18D1&PID_4EE2&MI_01\\7&1");
        EXPECT_EQ(entry.code, std::nullopt);
        EXPECT_EQ(entry.trace_id, std::nullopt);
    }
}

TEST_F(InstallPlanCommands, APendingPlanIsAnsweredAndJournalledTwice) {
    service.driver_packages().set_lookup_answer("USB\\VID_18D1&PID_4EE2&MI_01",
                                                {.body = R"({"status":"queued","requestId":"r9"})"});
    const auto absent = call("driver_resolve_install_plan", resolve_payload());
    ASSERT_TRUE(absent.first) << absent.second;
    const auto plan = answer_json(absent);
    EXPECT_EQ(plan["source"], "server_pending");
    EXPECT_EQ(plan["ready"], false);
    EXPECT_EQ(plan["dryRun"], true);
    EXPECT_EQ(plan["requestId"], "r9");
    EXPECT_FALSE(plan["interface"].contains("currentInf"));
    EXPECT_FALSE(plan["recoveryPoint"].contains("originalInf"));
    expect_plan_entries(entries(), "server_pending", DriverJournalOutcome::Ok);

    const auto null_inf = call("driver_resolve_install_plan", resolve_payload(kDossier, R"(,"currentInf":null)"));
    EXPECT_EQ(null_inf, absent) << "a null current INF is an absent one";
}

TEST_F(InstallPlanCommands, ACloudPlanIsStagedUnderTheLocalDataFolder) {
    const std::string package = test_packages::build_zip(
        {{"a.inf", test_packages::inf_text()}, {"a.cat", test_packages::kCatalogue}});
    const std::string url = service.driver_packages().add_package("p", package);
    service.driver_packages().set_lookup_answer(
        "USB\\VID_18D1&PID_4EE2&MI_01",
        {.body = R"({"status":"hit","driverPackage":{"downloadUrl":")" + url + R"("}})"});
    const auto answer = call("driver_resolve_install_plan", resolve_payload(kDossier, R"(,"currentInf":"oem3.inf")"));
    ASSERT_TRUE(answer.first) << answer.second;
    const auto plan = answer_json(answer);
    EXPECT_EQ(plan["source"], "cloud");
    EXPECT_EQ(plan["interface"]["currentInf"], "oem3.inf");
    const std::string path = plan["packageZipPath"].get<std::string>();
    EXPECT_TRUE(path.starts_with((scratch.path() / "local" / "Vokta" / "driver-helper" / "packages").string())) << path;
    expect_plan_entries(entries(), "cloud", DriverJournalOutcome::Ok);
}

TEST_F(InstallPlanCommands, AFailedResolutionIsJournalledOnceWithItsCode) {
    const auto answer = call("driver_resolve_install_plan", resolve_payload(R"({"target":{}})"));
    ASSERT_FALSE(answer.first);
    EXPECT_EQ(answer_json(answer)["code"], "driver_no_interface_target");
    const auto journalled = entries();
    ASSERT_EQ(journalled.size(), 1u);
    EXPECT_EQ(journalled[0].event, DriverJournalEvent::DriverLookup);
    EXPECT_EQ(journalled[0].outcome, DriverJournalOutcome::Fail);
    EXPECT_EQ(journalled[0].code, "driver_no_interface_target");
    EXPECT_EQ(journalled[0].instance_id, "USB\\VID_18D1&PID_4EE2&MI_01\\7&1");
    EXPECT_EQ(journalled[0].package_source, std::nullopt);
    EXPECT_EQ(journalled[0].trace_id, std::nullopt);
}

TEST_F(InstallPlanCommands, AReplacedSessionIsToldOnceByEitherCommand) {
    service.add_user("ada", "pw", "ada@example.com");
    service.add_user_session("u-token", "u-secret", "ada");
    keyring.preload(core::api::session::kUserKey, core::api::stored_form(secret("u-token", "u-secret", "session-9")));
    const CloudAnswer replaced{.status = 401,
                               .body = R"({"error":{"code":"desktop_session_replaced","traceId":"t-1"}})"};
    service.driver_packages().set_lookup_answer("USB\\VID_18D1&PID_4EE2&MI_01", replaced);
    const auto resolved = call("driver_resolve_install_plan", resolve_payload());
    ASSERT_FALSE(resolved.first);
    EXPECT_EQ(answer_json(resolved)["code"], "desktop_session_replaced");
    EXPECT_THAT(session_events(), ElementsAre(R"({"type":"desktopSessionReplaced"})"));
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(entries()[0].trace_id, std::nullopt) << "the error's trace id is not journalled";

    service.script("POST", "/driver-packages/notify/subscribe", replaced);
    const auto subscribed = call("driver_subscribe_notification",
                                 R"({"args":{"packageKey":"k","requestId":"","email":"a@b.test","language":"en"}})");
    ASSERT_FALSE(subscribed.first);
    EXPECT_EQ(answer_json(subscribed)["code"], "desktop_session_replaced");
    EXPECT_EQ(session_events().size(), 2u);
    EXPECT_EQ(entries().size(), 1u) << "subscribing journals nothing";
}

TEST_F(InstallPlanCommands, ArgumentsWithoutLanguageAreRefusedBeforeAnyWork) {
    const auto answer = call("driver_resolve_install_plan",
                             std::string(R"({"args":{"dossier":)") + kDossier + R"(,"instanceId":"x"}})");
    ASSERT_FALSE(answer.first);
    EXPECT_THAT(answer.second, ::testing::HasSubstr("missing field `language`"));
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(InstallPlanCommands, SubscribingSendsTheTextsAndAnswersTheStatus) {
    const auto answer = call("driver_subscribe_notification",
                             R"({"args":{"packageKey":"drv_1","requestId":"r9","email":"a@b.test","language":"zh"}})");
    EXPECT_EQ(answer, (session::testing::Answer{true, R"({"status":"subscribed"})"}));
    const auto requests = service.requests_to("/driver-packages/notify/subscribe");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body,
              R"({"packageKey":"drv_1","requestId":"r9","email":"a@b.test","language":"zh","deviceLabel":""})");

    service.script("POST", "/driver-packages/notify/subscribe", {.body = R"({"status":"already_available"})"});
    EXPECT_EQ(
        call(
            "driver_subscribe_notification",
            R"({"args":{"packageKey":"drv_1","requestId":"","email":"a@b.test","language":"en","deviceLabel":"Pixel"}})"),
        (session::testing::Answer{true, R"({"status":"already_available"})"}));
    EXPECT_THAT(entries(), IsEmpty());
}

}  // namespace
}  // namespace vokta::packages
