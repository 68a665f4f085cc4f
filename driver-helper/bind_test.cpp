#include "driver-helper/bind.hpp"

#include <cctype>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "common/sha256.hpp"
#include "common/zip/testing/zip_builder.hpp"
#include "driver-helper/recovery_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/device_nodes/node_list.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/machine_builder.hpp"

namespace vokta::driver_helper {
namespace {

namespace fixtures = testing::fixtures;

TEST(HardwareIdSelection, TakesTheFirstInterfaceIdElseAPlainDeviceIdOfANonCompositeDevice) {
    struct Case {
        std::vector<std::string> ids;
        bool composite_parent = false;
        std::optional<std::string> selected;
    };
    const std::vector<Case> cases{
        {{"usb\\vid_18d1&pid_4ee7&rev_0440&mi_01"}, false, "USB\\VID_18D1&PID_4EE7&MI_01"},
        {{"  USB\\VID_18D1&PID_4EE7&MI_01 "}, false, "USB\\VID_18D1&PID_4EE7&MI_01"},
        {{"USB\\VID_18D1&PID_4EE7&MI_00&MI_02"}, false, "USB\\VID_18D1&PID_4EE7&MI_02"},
        {{"USB\\VID_18D1&PID_4EE7", "USB\\VID_18D1&PID_4EE7&MI_03"}, false, "USB\\VID_18D1&PID_4EE7&MI_03"},
        {{"USB\\VID_18D1&PID_4EE7&REV_0440", "USB\\VID_18D1&PID_4EE7"}, true, std::nullopt},
        {{"USB\\VID_2717&PID_FF48&REV_0223"}, false, std::nullopt},
        {{"USB\\VID_2717&PID_FF48&REV_0223", "usb\\vid_2717&pid_ff48"}, false, "USB\\VID_2717&PID_FF48"},
        {{"USB\\PID_FF48&VID_2717"}, false, std::nullopt},
        {{"HID\\VID_2717&PID_FF48&MI_00", "USB\\VID_2717&PID_FF4"}, false, std::nullopt},
        {{"USB\\VID_2717&PID_FF48&MI_0G"}, false, std::nullopt},
        {{}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.empty() ? "no ids" : c.ids.front());
        DeviceInterface interface;
        interface.hardware_ids = c.ids;
        interface.is_composite_parent = c.composite_parent;
        EXPECT_EQ(bind::select_hardware_id(interface), c.selected);
        interface.is_composite_parent = false;
        interface.safety_flags.is_composite_parent = c.composite_parent;
        EXPECT_EQ(bind::select_hardware_id(interface), c.selected);
    }
}

TEST(PnputilOutput, PublishedNamesAndTheDeviceAreReadFromStandardOutput) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Published Name: oem42.inf\r\n", "oem42.inf"},
        {"Driver package added successfully.\r\nPublished Name:          OEM7.INF\r\n", "OEM7.INF"},
        {"oems are listed\r\noem\r\n", std::nullopt},
        {"Published name: Oem7.inf (added)\n", "Oem7.inf"},
        {"The folder oem tools\nPublished Name: oem3.inf\n", "oem3.inf"},
        {"oem.inf", "oem.inf"},
        {"no name here\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, name] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(bind::parse_published_name(text), name);
    }
    const std::string id(fixtures::phone_mtp_id);
    std::string other_case = id;
    for (char& c : other_case) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(bind::stdout_reports_device("Published Name: oem7.inf\r\nUpdated " + other_case + "\r\n", id));
    EXPECT_FALSE(bind::stdout_reports_device("Updated " + other_case + "\r\n", id));
    EXPECT_FALSE(bind::stdout_reports_device("Published Name: oem7.inf\r\n", id));
}

TEST(PnputilOutput, ExitCodesAreWrittenInHexAndDumpsAreCapped) {
    EXPECT_EQ(bind::exit_code_hex(static_cast<std::int32_t>(0xE000022F)), "0xE000022F");
    EXPECT_EQ(bind::exit_code_hex(3010), "0x00000BC2");
    EXPECT_EQ(bind::exit_code_hex(0), "0x00000000");
    EXPECT_EQ(bind::pnputil_error_name("0x00000103"), "ERROR_NO_MORE_ITEMS");
    EXPECT_EQ(bind::pnputil_error_name("0x00000001"), std::nullopt);
    EXPECT_EQ(bind::pnputil_diagnosis("0xE000024B", false), "driver_file_hash_not_in_catalog");
    EXPECT_EQ(bind::hex_dump(std::string("\x00\xAB\x7F", 3)), "00AB7F");
    std::string full;
    for (int i = 0; i < 4096; ++i) full += "41";
    EXPECT_EQ(bind::hex_dump(std::string(4096, 'A')), full);
    const std::string dump = bind::hex_dump(std::string(5000, 'z'));
    EXPECT_EQ(dump.size(), 8195u);
    EXPECT_TRUE(dump.ends_with("7A..."));
}

// A bind in this process against nodes held in memory, pnputil answered by the test, the
// helper's folders under a local data folder of the test's own.
class BindRun : public ::testing::Test {
protected:
    BindRun() {
        machine_.nodes(fixtures::composite_phone());
        request_.instance_id = std::string(fixtures::phone_mtp_id);
        request_.interface_guid = "{6e4a1f0c-3b2d-4c5e-8f90-a1b2c3d4e5f6}";
    }

    std::filesystem::path helper_folder() const { return folder_.path() / "local" / "Vokta" / "driver-helper"; }
    std::filesystem::path scratch() const {
        return helper_folder() / "scratch" / bind::sanitized_component(request_.instance_id);
    }
    std::filesystem::path state_path() const { return helper_folder() / bind::state_file_name(request_.instance_id); }

    BindPorts ports() {
        return BindPorts{
            .open_nodes =
                [this]() -> std::expected<std::unique_ptr<platform::DeviceNodeSet>, platform::DeviceSetupError> {
                return std::make_unique<platform::NodeList>(machine_.listed_nodes(), ++scans_);
            },
            .elevated = [] { return true; },
            .pnputil = [this](const std::vector<std::string>& args,
                              std::chrono::milliseconds limit) -> std::expected<PnputilRun, std::string> {
                runs_.push_back(args);
                if (args.front() == "/delete-driver") return removal_;
                limit_ = limit;
                if (remove_state_during_run_) std::filesystem::remove(state_path());
                if (during_run_) during_run_(args);
                return answer_;
            },
            .sleep = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); },
            .random = []() -> platform::RandomSource& { return platform::system_random(); },
        };
    }

    HelperResult<BindOutcome> bind() { return bind::bind_interface(request_, ports()); }

    // The MTP interface's service reads `service` from the lookup numbered `lookup` (1: the
    // bind's own lookup, 2 on: the checks after pnputil).
    void service_from_lookup(std::uint32_t lookup, std::string service) {
        auto nodes = fixtures::composite_phone();
        nodes[1].service_change = platform::ServiceChange{lookup, std::move(service)};
        machine_ = testing::MachineBuilder().nodes(nodes);
    }

    static PnputilRun output(int code, std::string out = "", std::string err = "") {
        return PnputilRun{code, out, err, out, err};
    }

    SavedState stored_state() const { return bind::load_state(state_path()).value(); }

    testing::ScratchFolder folder_;
    platform::ScopedEnvironment environment_{std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{"XDG_DATA_HOME", (folder_.path() / "local").string()}})};
    testing::MachineBuilder machine_;
    command::Bind request_;
    PnputilRun answer_ = output(0);
    PnputilRun removal_ = output(0);
    bool remove_state_during_run_ = false;
    // What happens to the files while pnputil runs, given its arguments.
    std::function<void(const std::vector<std::string>&)> during_run_;
    std::uint32_t scans_ = 0;
    std::vector<std::vector<std::string>> runs_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::chrono::milliseconds limit_{};
    log::testing::CapturedLog log_;
};

TEST_F(BindRun, ExitZeroSucceedsAndRecordsAPublishedNameWhenOneIsPrinted) {
    for (const std::optional<std::string>& published :
         {std::optional<std::string>("oem42.inf"), std::optional<std::string>()}) {
        SCOPED_TRACE(published.value_or("none"));
        remove_state_during_run_ = true;
        answer_ = output(0, published ? "Driver package added successfully.\r\nPublished Name: " + *published + "\r\n"
                                      : "Driver package added successfully.\r\n");
        const auto outcome = bind();
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(outcome->installed_oem_inf, published);
        EXPECT_FALSE(outcome->dry_run);
        EXPECT_FALSE(outcome->signed_cat);
        EXPECT_EQ(outcome->generated_cat_path, std::nullopt);
        EXPECT_EQ(outcome->interface_guid, *request_.interface_guid);
        EXPECT_EQ(outcome->generated_inf_path, (scratch() / "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf").string());
        EXPECT_EQ(runs_.back(), (std::vector<std::string>{"/add-driver", outcome->generated_inf_path, "/install"}));
        EXPECT_EQ(limit_, kPnputilAddLimit);
        EXPECT_TRUE(pauses_.empty());
        // The state is written again only to record the name.
        EXPECT_EQ(std::filesystem::exists(state_path()), published.has_value());
        if (published) {
            EXPECT_EQ(stored_state().installed_oem_inf, published);
        }
    }
}

TEST_F(BindRun, RebootRequiredWithWinUsbSeenAtTheFourthCheckSucceedsAfterThreePauses) {
    service_from_lookup(5, "WinUSB");
    answer_ = output(3010, "Published Name: oem9.inf\r\n");
    const auto outcome = bind();
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->installed_oem_inf, "oem9.inf");
    EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(3, bind::kVerifyPause));
    EXPECT_EQ(stored_state().installed_oem_inf, "oem9.inf");
    const auto warnings = log_.find_all(
        "pnputil returned a non-success code, but post-install verification found WinUSB");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].field("current_service"), "WinUSB");
    EXPECT_EQ(log_.find_all("post-pnputil verification has not observed WinUSB yet").size(), 3u);
}

TEST_F(BindRun, RebootRequiredWithoutWinUsbFailsAfterTenLookupsAndKeepsAnyPublishedName) {
    for (const std::optional<std::string>& published :
         {std::optional<std::string>(), std::optional<std::string>("oem5.inf")}) {
        SCOPED_TRACE(published.value_or("none"));
        pauses_.clear();
        answer_ = output(3010, published ? "Published Name: " + *published + "\r\n" : "");
        const auto outcome = bind();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "reboot_required");
        EXPECT_EQ(outcome.error().message, "driver installed; replug the phone or reboot to finish binding");
        EXPECT_EQ(pauses_.size(), 9u);
        const json::Value& details = *outcome.error().details;
        EXPECT_EQ(json::to_string(details),
                  R"({"exit_code":3010,"exit_code_hex":"0x00000BC2","hardware_id":"USB\\VID_18D1&PID_4EE7&MI_00",)"
                  R"("installed_oem_inf":)" +
                      (published ? "\"" + *published + "\"" : std::string("null")) +
                      R"(,"instance_id":"USB\\VID_18D1&PID_4EE7&MI_00\\6&2C9E3F1&0&0000","state_path":")" +
                      state_path().string() + R"("})");
        EXPECT_EQ(stored_state().installed_oem_inf, published);
    }
}

TEST_F(BindRun, NoMoreItemsSucceedsWhenTheOutputNamesThePackageAndTheDevice) {
    std::string id(fixtures::phone_mtp_id);
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer_ = output(259, "Published Name: oem7.inf\r\nUpdating device " + id + "\r\n");
    const auto outcome = bind();
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(outcome->installed_oem_inf, "oem7.inf");
    EXPECT_EQ(pauses_.size(), 9u);
    EXPECT_TRUE(log_.find("pnputil returned ERROR_NO_MORE_ITEMS, but stdout reports this device was updated"));

    answer_ = output(259, "Published Name: oem7.inf\r\n");
    const auto rejected = bind();
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().code, "pnputil_failed");
    EXPECT_EQ((*rejected.error().details)["setupapi_error"], "ERROR_NO_MORE_ITEMS");
}

TEST_F(BindRun, RejectedRunsCarryTheWholeOutcomeInTheirDetails) {
    struct Case {
        std::string what;
        PnputilRun run;
        bool package = false;
        std::string message;
        json::Value setupapi_error;
        json::Value diagnosis;
    };
    const std::vector<Case> cases{
        {"no catalogue, generated", output(static_cast<int>(0xE000022F), "out\r\n", "  no catalog \r\n"), false,
         R"(pnputil exit code Some(-536870353) (Some("0xE000022F")); stderr=no catalog)",
         "ERROR_NO_CATALOG_FOR_OEM_INF", "unsigned_generated_inf_missing_catalog"},
        {"no catalogue, package", output(static_cast<int>(0xE000022F)), true,
         R"(pnputil exit code Some(-536870353) (Some("0xE000022F")); stderr=)", "ERROR_NO_CATALOG_FOR_OEM_INF",
         "driver_package_missing_catalog"},
        {"exit 1", output(1, "", "Invalid INF"), false,
         R"(pnputil exit code Some(1) (Some("0x00000001")); stderr=Invalid INF)", nullptr, nullptr},
        {"no exit code", PnputilRun{std::nullopt, "", "", "", ""}, false,
         "pnputil exit code None (None); stderr=", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scans_ = 0;
        answer_ = c.run;
        request_.package_zip.reset();
        request_.package_sha256.reset();
        if (c.package) {
            const std::string zip = common::testing::build_zip(
                {{"x.inf", "%D% = Install, USB\\VID_18D1&PID_4EE7&MI_00\r\n"}, {"x.cat", "catalogue"}});
            testing::write_file(folder_.path() / "package.zip", zip);
            request_.package_zip = (folder_.path() / "package.zip").string();
            request_.package_sha256 = common::sha256_hex(zip);
        }
        const auto outcome = bind();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "pnputil_failed");
        EXPECT_EQ(outcome.error().message, c.message);
        EXPECT_EQ(scans_, 1u);  // no check after pnputil
        const json::Value& details = *outcome.error().details;
        EXPECT_EQ(details["setupapi_error"], c.setupapi_error);
        EXPECT_EQ(details["diagnosis"], c.diagnosis);
        EXPECT_EQ(details["exit_code"], c.run.exit_code ? json::Value(*c.run.exit_code) : json::Value(nullptr));
        EXPECT_EQ(details["stderr"], c.run.stderr_text);
        EXPECT_EQ(details["command"], "pnputil.exe /add-driver <inf> /install");
        EXPECT_EQ(details["package_source"], c.package ? "package_zip" : "generated");
        EXPECT_EQ(details["cat_path"],
                  c.package ? json::Value((scratch() / "package" / "x.cat").string()) : json::Value(nullptr));
        EXPECT_EQ(details["signed_cat"], c.package);
        EXPECT_EQ(details["exit_code_hex"], c.run.exit_code ? bind::exit_code_hex(*c.run.exit_code) : "");
        EXPECT_EQ(stored_state().installed_oem_inf, std::nullopt);
    }
}

// pnputil reads the INF by its path while it runs. When what lies there is no longer the file the
// helper wrote, whatever pnputil added is taken out again, or recorded for restore when that fails.
TEST_F(BindRun, FilesChangedWhilePnputilRanAreTakenOutAgain) {
    struct Case {
        std::string what;
        bool package;
        PnputilRun removal;
        std::string ending;
        std::optional<std::string> recorded;
    };
    const std::vector<Case> cases{
        {"a generated INF, taken out", false, output(0), "; the package pnputil added as oem42.inf was removed again",
         std::nullopt},
        {"a package, taken out", true, output(0), "; the package pnputil added as oem42.inf was removed again",
         std::nullopt},
        {"a package that cannot be taken out", true, output(5, "", "denied"),
         "; pnputil added it as oem42.inf, which could not be removed: restore it", "oem42.inf"},
    };
    const std::string zip = common::testing::build_zip(
        {{"x.inf", "%D% = Install, USB\\VID_18D1&PID_4EE7&MI_00\r\n"}, {"x.cat", "catalogue"}});
    testing::write_file(folder_.path() / "package.zip", zip);
    answer_ = output(0, "Published Name: oem42.inf\r\n");
    during_run_ = [](const std::vector<std::string>& args) {
        const std::filesystem::path inf = args.at(1);
        testing::write_file(inf.parent_path() / "other.inf", "%D% = Install, USB\\VID_18D1&PID_4EE7&MI_00 ; other\r\n");
        std::filesystem::rename(inf.parent_path() / "other.inf", inf);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runs_.clear();
        removal_ = c.removal;
        request_.package_zip.reset();
        request_.package_sha256.reset();
        if (c.package) {
            request_.package_zip = (folder_.path() / "package.zip").string();
            request_.package_sha256 = common::sha256_hex(zip);
        }
        const auto outcome = bind();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "driver_files_changed");
        EXPECT_TRUE(outcome.error().message.ends_with(c.ending)) << outcome.error().message;
        EXPECT_EQ(runs_.back(), (std::vector<std::string>{"/delete-driver", "oem42.inf", "/uninstall", "/force"}));
        EXPECT_EQ(stored_state().installed_oem_inf, c.recorded);
        // only a package left installed names the recovery point the desktop offers to restore
        EXPECT_EQ(outcome.error().details.has_value(), c.recorded.has_value());
        if (c.recorded) {
            EXPECT_EQ((*outcome.error().details)["state_path"], state_path().string());
        }
    }
}

TEST_F(BindRun, LongOutputIsDumpedUpToItsCap) {
    answer_ = output(1, std::string(5000, 'x'), "\xFF\xFE");
    const auto outcome = bind();
    ASSERT_FALSE(outcome);
    const json::Value& details = *outcome.error().details;
    const std::string dump = details["stdout_hex"].get<std::string>();
    std::string expected;
    for (int i = 0; i < 4096; ++i) expected += "78";
    EXPECT_EQ(dump, expected + "...");
    EXPECT_EQ(details["stderr_hex"], "FFFE");
}

}  // namespace
}  // namespace vokta::driver_helper
