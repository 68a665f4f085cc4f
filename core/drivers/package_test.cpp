// Resolving an install plan against the cloud double, with a cache and staging folders of the
// test's own: the target form check, the cache's use and bypass, the cloud's three outcomes, the
// staging rules, and the plan's JSON in each of its forms.
#include "core/drivers/package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/drivers/test_package.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "testing/cloud_service/cloud_service_driver_packages.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::core::drivers {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::build_zip;
using testing::inf_text;
using testing::kCatalogue;
using testing::kHardwareId;
using vokta::testing::CloudAnswer;

json::Value plan_dossier(std::string_view hardware_id, std::string_view scope = "interface",
                         std::string_view extra_selected = R"("current_driver_state":"needs_winusb_binding",)") {
    return json::parse(std::string(R"({"os":{"arch":"amd64","name":"windows"},)") + R"("selected_interface":{)" +
                       std::string(extra_selected) + R"("current_service":"usbccgp","function_label":"ADB"},)" +
                       R"("target":{"hardware_id":")" + json::to_string(std::string(hardware_id)).substr(1) +
                       R"(,"match_scope":")" + std::string(scope) + R"("},)" +
                       R"("template_version":"vokta-driver-temp-v1"})")
        .value();
}

std::string good_package(std::string manifest = {}) {
    std::vector<testing::Member> members = {{"driver/vokta.inf", inf_text()}, {"driver/vokta.cat", kCatalogue}};
    if (!manifest.empty()) members.push_back({"Drivers/MANIFEST.JSON", std::move(manifest)});
    return build_zip(members);
}

// The plan's JSON up to its verification: source, keys, interface and recovery point.
std::string plan_head(std::string_view source, const std::string& key, std::optional<std::string> inf,
                      std::string_view state) {
    const std::string inf_in_interface = inf ? R"(,"currentInf":")" + *inf + R"(")" : "";
    const std::string inf_in_recovery = inf ? R"("originalInf":")" + *inf + R"(",)" : "";
    return R"({"source":")" + std::string(source) + R"(","packageKey":")" + key +
           R"(","targetHardwareId":"USB\\VID_18D1&PID_4EE2&MI_01",)"
           R"("interface":{"instanceId":"USB\\VID_18D1&PID_4EE2&MI_01\\7&1",)"
           R"("hardwareId":"USB\\VID_18D1&PID_4EE2&MI_01","functionLabel":"ADB",)"
           R"("currentService":"usbccgp")" +
           inf_in_interface +
           "},"
           R"("recoveryPoint":{"instanceId":"USB\\VID_18D1&PID_4EE2&MI_01\\7&1",)"
           R"("hardwareId":"USB\\VID_18D1&PID_4EE2&MI_01","originalService":"usbccgp",)" +
           inf_in_recovery + R"("originalDriverState":")" + std::string(state) + R"("},)";
}

class Resolve : public api::testing::CloudTest {
protected:
    Resolve() {
        folders = {.program_data = scratch.path() / "ProgramData",
                   .local_app_data = scratch.path() / "Local",
                   .temp = scratch.path() / "Temp"};
        environment->set("VOKTA_DRIVER_CACHE_DIR", (scratch.path() / "cache").string());
    }

    api::ApiResult<DriverInstallPlan> resolve(const json::Value& target_dossier,
                                              std::optional<std::string> current_inf = {}) {
        auto client = make_client();
        return resolve_driver_package(*client,
                                      {.dossier = target_dossier,
                                       .instance_id = "USB\\VID_18D1&PID_4EE2&MI_01\\7&1",
                                       .current_inf = std::move(current_inf)},
                                      api::testing::kLanguage, folders);
    }

    std::string key() const { return driver_package_key(plan_dossier(kHardwareId)); }
    fs::path cache_file() const { return scratch.path() / "cache" / key() / "package.zip"; }
    fs::path staged_file(const fs::path& root) const {
        return root / "Vokta" / "driver-helper" / "packages" / key() / "package.zip";
    }

    // The lookup answers a hit whose package the double serves.
    void offer(const std::string& bytes, std::string extra = {}) {
        const std::string url = service.driver_packages().add_package("p1", bytes);
        service.driver_packages().set_lookup_answer(
            kHardwareId, {.body = R"({"status":"hit","packageKey":"srv","driverPackage":{"downloadUrl":")" + url +
                                  R"(","expiresInSeconds":900,"signatureStatus":"valid")" + extra + "}}"});
    }

    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<platform::MapEnvironment> environment = std::make_shared<platform::MapEnvironment>();
    platform::ScopedEnvironment scoped{environment};
    PackageFolders folders;
};

TEST_F(Resolve, TargetsNotNamingOneInterfaceOrDeviceAreRefusedBeforeAnyLookup) {
    const std::pair<const char*, json::Value> cases[] = {
        {"no target", json::parse(R"({"selected_interface":{}})").value()},
        {"blank id", plan_dossier(" \t ")},
        {"scope Interface", plan_dossier(kHardwareId, "Interface")},
        {"scope usb", plan_dossier(kHardwareId, "usb")},
        {"one MI digit", plan_dossier("USB\\VID_18D1&PID_4EE2&MI_1")},
        {"three MI digits", plan_dossier("USB\\VID_18D1&PID_4EE2&MI_012")},
        {"five VID digits", plan_dossier("USB\\VID_18D10&PID_4EE2&MI_01")},
        {"five PID digits", plan_dossier("USB\\VID_18D1&PID_4EE20&MI_01")},
        {"two backslashes", plan_dossier("USB\\\\VID_18D1&PID_4EE2&MI_01")},
        {"revision in interface scope", plan_dossier("USB\\VID_18D1&PID_4EE2&REV_0223&MI_01")},
        {"device id in interface scope", plan_dossier("USB\\VID_18D1&PID_4EE2")},
        {"interface id in device scope", plan_dossier(kHardwareId, "device")},
        {"not hex", plan_dossier("USB\\VID_18G1&PID_4EE2&MI_01")},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        // A package that would pass sits where the key of this dossier points.
        const std::string* id = dossier_text(target, {"target", "hardware_id"});
        vokta::testing::write_file(scratch.path() / "cache" / driver_package_key(target) / "package.zip",
                                   build_zip({{"a.inf", inf_text(id ? *id : "")}, {"a.cat", kCatalogue}}));
        const auto plan = resolve(target);
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error(), api_error_code("driver_no_interface_target"));
    }
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(Resolve, FormsOfOneInterfaceOrDevicePassAndKeepTheirCase) {
    const std::pair<json::Value, std::string> cases[] = {
        {plan_dossier(" usb\\vid_18d1&pid_4ee2&mi_01 "), "usb\\vid_18d1&pid_4ee2&mi_01"},
        {plan_dossier("USB\\VID_18D1&PID_4EE2", "device"), "USB\\VID_18D1&PID_4EE2"},
    };
    for (const auto& [target, kept] : cases) {
        SCOPED_TRACE(kept);
        const auto plan = resolve(target);
        ASSERT_TRUE(plan) << api::to_string(plan.error());
        EXPECT_EQ(plan->source, DriverPlanSource::server_pending);
        EXPECT_EQ(plan->target_hardware_id, kept);
        EXPECT_EQ(plan->interface.hardware_id, kept);
    }
}

// The cache is the installer's, shared and not the user's alone, so the elevated helper would refuse
// to install from it: its verified bytes are staged as a downloaded package's are, with their hash.
TEST_F(Resolve, AGoodCachedPackageIsStagedWithoutAskingTheCloud) {
    const std::string package = good_package();
    vokta::testing::write_file(cache_file(), package);
    fs::permissions(cache_file().parent_path(),
                    fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec);
    const auto plan = resolve(plan_dossier(kHardwareId), "oem12.inf");
    ASSERT_TRUE(plan) << api::to_string(plan.error());
    EXPECT_THAT(service.requests(), IsEmpty());
    const fs::path staged = staged_file(scratch.path() / "Local");
    EXPECT_EQ(json::encode_text(*plan), plan_head("cache", key(), "oem12.inf", "needs_winusb_binding") +
                                            R"("verification":)" + json::encode_text(plan->verification) +
                                            R"(,"packageZipPath":)" + json::to_string(json::Value(staged.string())) +
                                            R"(,"dryRun":true,"ready":true})");
    EXPECT_TRUE(plan->verification.passed);
    EXPECT_EQ(plan->verification.observed_package_sha256, sha256_hex(package));
    EXPECT_EQ(platform::read_file(staged).value(), package);
    EXPECT_EQ(fs::status(staged.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(platform::read_file(cache_file()).value(), package) << "the cache stays as it was";
}

TEST_F(Resolve, TheCachedManifestGivesTheSignatureStatusOnlyAsText) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {R"({"signature_status":1})", std::nullopt},
        {R"({"signature_status":"ev_signed"})", "ev_signed"},
        {"not json", std::nullopt},
    };
    for (const auto& [manifest, status] : cases) {
        SCOPED_TRACE(manifest);
        vokta::testing::write_file(cache_file(), good_package(manifest));
        const auto plan = resolve(plan_dossier(kHardwareId));
        ASSERT_TRUE(plan) << api::to_string(plan.error());
        EXPECT_EQ(plan->source, DriverPlanSource::cache);
        EXPECT_EQ(plan->signature_status, status);
    }
}

TEST_F(Resolve, AFailingCachedPackageSendsTheResolutionToTheCloudAndStays) {
    const std::string failing = build_zip({{"a.inf", inf_text(kHardwareId, false)}, {"a.cat", kCatalogue}});
    vokta::testing::write_file(cache_file(), failing);
    offer(good_package());
    const auto plan = resolve(plan_dossier(kHardwareId));
    ASSERT_TRUE(plan) << api::to_string(plan.error());
    EXPECT_EQ(plan->source, DriverPlanSource::cloud);
    EXPECT_EQ(platform::read_file(cache_file()).value(), failing);
}

TEST_F(Resolve, TheCacheRootFallsBackToProgramDataOrIsSkipped) {
    environment->set("VOKTA_DRIVER_CACHE_DIR", "");
    EXPECT_EQ(driver_cache_dir(folders), scratch.path() / "ProgramData" / "Vokta" / "driver-cache");
    vokta::testing::write_file(*cached_package_path(key(), folders), good_package());
    auto plan = resolve(plan_dossier(kHardwareId));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->source, DriverPlanSource::cache);

    environment->unset("VOKTA_DRIVER_CACHE_DIR");
    folders.program_data.reset();
    EXPECT_EQ(driver_cache_dir(folders), std::nullopt);
    EXPECT_EQ(read_cached_package(key(), folders), std::nullopt);
    plan = resolve(plan_dossier(kHardwareId));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->source, DriverPlanSource::server_pending);
}

TEST_F(Resolve, ACachedFileOverTheCapCountsAsUnreadable) {
    vokta::testing::write_file(cache_file(), std::string(kMaxPackageContent + 1, 'x'));
    EXPECT_EQ(read_cached_package(key(), folders), std::nullopt);
    EXPECT_EQ(read_cached_package("", folders), std::nullopt);
}

TEST_F(Resolve, APendingAnswerGivesAPlanThatIsNotReady) {
    service.driver_packages().set_lookup_answer(
        kHardwareId, {.body = R"({"status":"queued","packageKey":"srv","requestId":"req-7"})"});
    const auto plan = resolve(plan_dossier(kHardwareId, "interface", R"("current_driver_state":"",)"));
    ASSERT_TRUE(plan) << api::to_string(plan.error());
    EXPECT_EQ(json::encode_text(*plan), plan_head("server_pending", key(), std::nullopt, "") +
                                            R"("verification":{"infSha256":"skipped","catSha256":"skipped",)"
                                            R"("packageSha256":"skipped","hardwareIdMatch":"skipped",)"
                                            R"("authenticode":"skipped","passed":true},)"
                                            R"("requestId":"req-7","dryRun":true,"ready":false})");
}

TEST_F(Resolve, AStateThatIsNoTextRecordsTheUnboundState) {
    const auto plan = resolve(plan_dossier(kHardwareId, "interface", R"("current_driver_state":3,)"));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->recovery_point.original_driver_state, "needs_winusb_binding");
    EXPECT_EQ(plan->request_id, std::nullopt);
}

TEST_F(Resolve, ACloudPackageIsVerifiedThenStaged) {
    const std::string package = good_package();
    offer(package, R"(,"packageSha256":")" + sha256_hex(package) + R"(")");
    const auto plan = resolve(plan_dossier(kHardwareId));
    ASSERT_TRUE(plan) << api::to_string(plan.error());
    const fs::path staged = staged_file(scratch.path() / "Local");
    EXPECT_EQ(json::encode_text(*plan), plan_head("cloud", key(), std::nullopt, "needs_winusb_binding") +
                                            R"("verification":)" + json::encode_text(plan->verification) +
                                            R"(,"signatureStatus":"valid","expiresInSeconds":900,"packageZipPath":)" +
                                            json::to_string(json::Value(staged.string())) +
                                            R"(,"dryRun":true,"ready":true})");
    EXPECT_EQ(plan->verification.package_sha256, VerificationStatus::pass);
    EXPECT_EQ(platform::read_file(staged).value(), package);
    EXPECT_EQ(fs::status(staged.parent_path()).permissions(), fs::perms::owner_all);

    // A second resolution writes the staged file again.
    vokta::testing::write_file(staged, "stale");
    ASSERT_TRUE(resolve(plan_dossier(kHardwareId)));
    EXPECT_EQ(platform::read_file(staged).value(), package);
}

TEST_F(Resolve, CloudPackagesThatCannotBeUsedFailWithoutStaging) {
    struct Case {
        const char* name;
        // "": a package whose hash the answer contradicts; "big": one past the cap.
        std::string answer;
        std::string code;
        std::optional<std::uint16_t> status;
    };
    const Case cases[] = {
        {"no address", R"({"status":"hit","driverPackage":{"downloadUrl":null}})", "driver_package_no_url",
         std::nullopt},
        {"download 404",
         R"({"status":"hit","driverPackage":{"downloadUrl":")" + service.origin() + R"(/packages/missing"}})",
         "basemap_download_failed", 404},
        {"hash differs", "", "driver_package_verification_failed", std::nullopt},
        {"over the cap", "big", "basemap_download_failed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer.empty()) {
            offer(good_package(), R"(,"packageSha256":")" + std::string(64, 'a') + R"(")");
        } else if (c.answer == "big") {
            offer(std::string(kMaxPackageContent + 1, 'x'));
        } else {
            service.driver_packages().set_lookup_answer(kHardwareId, {.body = c.answer});
        }
        const auto plan = resolve(plan_dossier(kHardwareId));
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().code, c.code);
        EXPECT_EQ(plan.error().status, c.status);
        EXPECT_FALSE(fs::exists(scratch.path() / "Local" / "Vokta"));
    }
}

TEST_F(Resolve, StagingFallsBackToTempAndFailsWithoutEither) {
    offer(good_package());
    folders.local_app_data.reset();
    auto plan = resolve(plan_dossier(kHardwareId));
    ASSERT_TRUE(plan) << api::to_string(plan.error());
    EXPECT_EQ(plan->package_zip_path, staged_file(scratch.path() / "Temp").string());

    folders.temp.reset();
    plan = resolve(plan_dossier(kHardwareId));
    ASSERT_FALSE(plan);
    api::ApiError expected = api_error_code("driver_package_stage_failed");
    expected.message = "no staging dir";
    EXPECT_EQ(plan.error(), expected);
}

TEST_F(Resolve, AStagingFolderOthersMayWriteIsRefused) {
    offer(good_package());
    const fs::path packages = scratch.path() / "Local" / "Vokta" / "driver-helper" / "packages";
    fs::create_directories(packages);
    fs::permissions(packages, fs::perms::all);
    const auto plan = resolve(plan_dossier(kHardwareId));
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().code, "driver_package_stage_failed");
    EXPECT_THAT(plan.error().message.value_or(""),
                HasSubstr("create package staging dir " + (packages / key()).string() + ": others may write it"));
    EXPECT_FALSE(fs::exists(packages / key()));
}

TEST(SanitizePathComponent, EveryOtherCharacterBecomesOneUnderscore) {
    EXPECT_EQ(sanitize_path_component("drv_0a.B-9"), "drv_0a.B-9");
    EXPECT_EQ(sanitize_path_component("USB\\VID&x/y z"), "USB_VID_x_y_z");
    EXPECT_EQ(sanitize_path_component("a\xc3\xa9\xe2\x82\xac"
                                      "b"),
              "a__b");
}

}  // namespace
}  // namespace vokta::core::drivers
