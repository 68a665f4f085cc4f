// The recovery-point and driver-store subcommands of the real program on a simulated machine,
// with the pnputil stand-in as the machine's pnputil.exe.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "driver-helper/recovery_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/driver_store_builder.hpp"
#include "testing/simulated_windows/machine_builder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::driver_helper {
namespace {

namespace fixtures = testing::fixtures;
using testing::PnputilScript;

class DriverStoreRun : public ::testing::Test {
protected:
    DriverStoreRun() {
        machine_.elevated("vokta-driver-helper");
        store_.package(fixtures::vokta_package("oem7.inf"))
            .package(fixtures::other_vendor_package("oem3.inf"))
            .package(fixtures::vokta_package("oem9.inf"));
    }

    void write_machine() {
        machine_.write(machine_dir());
        store_.write(machine_dir(), vokta::testing::tree_path(VOKTA_PNPUTIL_STANDIN_EXE));
    }

    json::Value run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        const auto outcome = run_helper(std::move(args), std::move(env));
        last_exit_ = outcome.exit_code;
        last_text_ = outcome.stdout_text;
        auto parsed = json::parse(outcome.stdout_text);
        EXPECT_TRUE(parsed.has_value()) << outcome.stdout_text << outcome.stderr_text;
        return parsed.value_or(json::Value());
    }

    platform::ProcessOutcome run_helper(std::vector<std::string> args, std::map<std::string, std::string> env,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        args.insert(args.begin(), vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE));
        platform::ProcessSpec spec{.argv = std::move(args)};
        spec.environment = {{"VOKTA_SIMULATED_WINDOWS", machine_dir().string()},
                            {"XDG_DATA_HOME", (folder_.path() / "local").string()},
                            {"XDG_CONFIG_HOME", (folder_.path() / "roaming").string()},
                            {"HOME", ""},
                            {"SPDLOG_LEVEL", ""}};
        for (auto& [name, value] : env) spec.environment[name] = value;
        spec.timeout = timeout;
        auto outcome = platform::run_process(spec);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(platform::ProcessOutcome{});
    }

    std::filesystem::path machine_dir() const { return folder_.path() / "machine"; }
    std::filesystem::path state_folder() const { return folder_.path() / "local" / "Vokta" / "driver-helper"; }
    std::vector<std::vector<std::string>> deletes() const {
        std::vector<std::vector<std::string>> out;
        for (auto& run : testing::pnputil_runs(machine_dir())) {
            if (!run.empty() && run[0] == "/delete-driver") out.push_back(run);
        }
        return out;
    }

    // A state of the phone's ADB interface with `installed` as its package, in the state folder.
    std::filesystem::path put_state(std::string name, std::optional<std::string> installed,
                                    std::string_view saved_at = "2026-12-14T18:15:28.1234567Z") {
        DeviceInterface original;
        original.instance_id = std::string(fixtures::phone_adb_id);
        original.hardware_ids = {"USB\\VID_18D1&PID_4EE7&MI_01"};
        original.current_service = "WinUSB";
        SavedState state = SavedState::make(original, common::parse_rfc3339(saved_at).value());
        state.installed_oem_inf = std::move(installed);
        state.recovery_metadata = json::parse(R"({"packageSource":"cloud","operationTraceId":"t1"})").value();
        const std::filesystem::path path = state_folder() / name;
        testing::write_file(path, bind::encode_state(state).value());
        return path;
    }

    testing::ScratchFolder folder_;
    testing::MachineBuilder machine_;
    testing::DriverStoreBuilder store_;
    // Whether the last answer, as printed, holds `part` (key order included).
    bool printed(const std::string& part) const { return last_text_.find(part) != std::string::npos; }

    std::optional<int> last_exit_;
    std::string last_text_;
};

std::string text(const json::Value& value) { return json::to_string(value); }

TEST_F(DriverStoreRun, ListingKeepsOnlyReadableJsonStatesNewestFirst) {
    write_machine();
    put_state("a.json", "oem7.inf", "2026-12-14T18:15:28Z");
    put_state("e.json", std::nullopt, "2026-12-14T18:15:29Z");
    put_state("b.JSON", "oem7.inf");
    put_state("c.json.bak", "oem7.inf");
    put_state(".json", "oem7.inf");
    std::filesystem::create_directories(state_folder() / "scratch.json");
    testing::write_file(state_folder() / "d.json", "not json");
    const json::Value answer = run({"list-recovery-points"});
    const json::Value& points = answer["data"]["points"];
    ASSERT_EQ(points.size(), 2u) << text(answer);
    EXPECT_EQ(points[0]["state_file"], (state_folder() / "e.json").string());
    EXPECT_EQ(points[0]["has_change"], false);
    EXPECT_EQ(points[1]["state_file"], (state_folder() / "a.json").string());
    EXPECT_TRUE(
        printed(R"({"state_file":")" + (state_folder() / "a.json").string() +
                R"(","instance_id":"USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001",)"
                R"("saved_at":"+002026-12-14T18:15:28.000000000Z","original_service":"WinUSB","original_inf":null,)"
                R"("installed_oem_inf":"oem7.inf","has_change":true,"package_source":"cloud","trace_id":"t1",)"
                R"("hardware_id":"USB\\VID_18D1&PID_4EE7&MI_01","device_name":null})"))
        << last_text_;
}

TEST_F(DriverStoreRun, TheStateFolderFallsBackToRoamingAndWithoutEitherOnlyTheListingFails) {
    write_machine();
    const json::Value roaming = run({"list-recovery-points"}, {{"XDG_DATA_HOME", ""}});
    EXPECT_EQ(roaming["ok"], true) << text(roaming);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "roaming" / "Vokta" / "driver-helper"));

    const std::map<std::string, std::string> neither{{"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}};
    const json::Value none = run({"list-recovery-points"}, neither);
    EXPECT_EQ(none["error"]["code"], "no_appdata");
    EXPECT_EQ(none["error"]["message"], "LOCALAPPDATA / APPDATA not set");
    const auto state = put_state("given.json", std::nullopt);
    const json::Value restored = run({"restore", "--state-file", state.string()}, neither);
    EXPECT_EQ(restored["ok"], true) << text(restored);
}

TEST_F(DriverStoreRun, RestoreRemovesTheRecordedProductPackageAndKeepsTheRestOfTheState) {
    auto phone = fixtures::composite_phone();
    phone[2].registry["SPDRP_SERVICE"] = "WinUSB";  // the ADB interface as the binding left it
    machine_.nodes(phone);
    auto bound = fixtures::vokta_package("oem7.inf");
    bound.nodes = {{std::string(fixtures::phone_adb_id), std::nullopt}};
    store_ = testing::DriverStoreBuilder();
    store_.package(bound);
    write_machine();
    const auto nothing = put_state("nothing.json", std::nullopt);
    const json::Value none = run({"restore", "--state-file", nothing.string()});
    EXPECT_TRUE(none["data"]["removed_oem_inf"].is_null()) << text(none);

    const auto state = put_state("s.json", "oem7.inf");
    const std::string before = platform::read_file(state).value();
    const json::Value dry = run({"restore", "--state-file", state.string(), "--dry-run"});
    EXPECT_TRUE(printed(R"({"kind":"restore","instance_id":"USB\\VID_18D1&PID_4EE7&MI_01\\6&2C9E3F1&0&0001",)"
                        R"("removed_oem_inf":"oem7.inf","state_file":")" +
                        state.string() + R"(","dry_run":true})"))
        << last_text_;
    EXPECT_TRUE(testing::pnputil_runs(machine_dir()).empty()) << "a dry run runs nothing";
    EXPECT_EQ(platform::read_file(state).value(), before);

    const json::Value done = run({"restore", "--state-file", state.string()});
    EXPECT_EQ(done["data"]["removed_oem_inf"], "oem7.inf") << text(done);
    EXPECT_EQ(deletes(),
              (std::vector<std::vector<std::string>>{{"/delete-driver", "oem7.inf", "/uninstall", "/force"}}));
    SavedState expected = bind::decode_state(before).value();
    expected.installed_oem_inf.reset();
    EXPECT_EQ(platform::read_file(state).value(), bind::encode_state(expected).value());
    const json::Value listed = run({"list-recovery-points"});
    for (const json::Value& point : listed["data"]["points"]) EXPECT_EQ(point["has_change"], false);
    const json::Value adb = run({"inspect", "--vid", "18d1", "--pid", "4ee7"})["data"]["interfaces"][2];
    EXPECT_TRUE(adb["current_service"].is_null()) << "the interface has its driver of before: " << last_text_;
}

TEST_F(DriverStoreRun, RestoreFailuresLeaveTheStateFileAsItWas) {
    store_.package(fixtures::vokta_package("oem5.inf"))
        .script("/delete-driver",
                PnputilScript{.exit_code = 5, .stdout_text = "out\n", .stderr_text = "  Access is denied.\n"});
    write_machine();
    const auto state = put_state("s.json", "oem7.inf");
    const std::string before = platform::read_file(state).value();

    const json::Value unelevated = run({"restore", "--state-file", state.string()}, {{"VOKTA_SIMULATED_WINDOWS", ""}});
    EXPECT_EQ(unelevated["error"]["code"], "not_elevated");

    const json::Value failed = run({"restore", "--state-file", state.string()});
    EXPECT_TRUE(printed(
        R"({"code":"pnputil_failed","message":"pnputil /delete-driver oem7.inf exit Some(5); stderr=Access is denied.",)"
        R"("details":{"exit_code":5,"stderr":"  Access is denied.\n","stdout":"out\n"}})"))
        << last_text_;
    EXPECT_EQ(last_exit_, 1);
    EXPECT_EQ(platform::read_file(state).value(), before);

    testing::write_file(state_folder() / "empty.json", "{}");
    const json::Value empty = run({"restore", "--state-file", (state_folder() / "empty.json").string()});
    EXPECT_EQ(empty["error"]["code"], "state_decode");
    EXPECT_NE(text(empty).find("schema_version"), std::string::npos);
    EXPECT_EQ(run({"restore", "--state-file", (state_folder() / "gone.json").string()})["error"]["code"],
              "state_missing");

    for (const std::string name : {"oem3.inf", "/add-driver", "..\\x.inf"}) {
        const auto foreign = put_state("foreign.json", name);
        const std::string foreign_before = platform::read_file(foreign).value();
        EXPECT_EQ(run({"restore", "--state-file", foreign.string()})["error"]["code"], "not_vokta") << name;
        EXPECT_EQ(platform::read_file(foreign).value(), foreign_before);
    }
    EXPECT_EQ(deletes().size(), 1u) << "only the scripted failure ran a removal";
}

TEST_F(DriverStoreRun, EnumTempDriversListsOnlyProductPackagesInEitherLanguage) {
    for (const std::string language : {"en", "de"}) {
        store_.language(language);
        write_machine();
        const json::Value answer = run({"enum-temp-drivers"});
        const json::Value& drivers = answer["data"]["drivers"];
        ASSERT_EQ(drivers.size(), 2u) << text(answer);
        EXPECT_TRUE(printed(
            R"({"published_name":"oem7.inf","original_name":"vokta_usb_18d1_4ee7_mi_01.inf","provider_name":"Vokta",)"
            R"("class_name":"USBDevice","class_guid":"{88bae032-5a81-49f0-bc3d-a4ff138216d6}",)"
            R"("driver_version":"12/14/2026 1.0.0.0","signer_name":null,"is_vokta":true})"))
            << last_text_;
        EXPECT_EQ(drivers[1]["published_name"], "oem9.inf");
    }
    store_.script("/enum-drivers", PnputilScript{.exit_code = 1, .stderr_text = " broken \n"});
    write_machine();
    const json::Value failed = run({"enum-temp-drivers"});
    EXPECT_TRUE(
        printed(R"({"code":"pnputil_enum_failed","message":"pnputil /enum-drivers exit Some(1); stderr=broken"})"))
        << last_text_;
    EXPECT_EQ(run({"cleanup", "--all"})["error"]["code"], "pnputil_enum_failed");
}

TEST_F(DriverStoreRun, CleanupRechecksEveryTargetAgainstTheLiveProductSet) {
    write_machine();
    struct Case {
        std::vector<std::string> args;
        std::string data;
        std::vector<std::string> deleted;
    };
    const Case cases[] = {
        {{"--oem-inf", "OEM7.INF", "--oem-inf", "oem3.inf"},
         R"({"kind":"cleanup","removed":["OEM7.INF"],"skipped":[{"published_name":"oem3.inf","reason":"not_vokta"}],)"
         R"("purged_state":false,"dry_run":false})",
         {"OEM7.INF"}},
        {{"--all", "--oem-inf", "oem9.inf", "--oem-inf", "oem9.inf"},
         R"({"kind":"cleanup","removed":["oem9.inf"],"skipped":[{"published_name":"oem9.inf","reason":"not_found"}],)"
         R"("purged_state":false,"dry_run":false})",
         {"oem9.inf", "oem9.inf"}},
    };
    std::vector<std::string> deleted;
    for (const Case& c : cases) {
        std::vector<std::string> args{"cleanup"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run(args);
        EXPECT_TRUE(printed(c.data)) << last_text_;
        deleted.insert(deleted.end(), c.deleted.begin(), c.deleted.end());
    }
    std::vector<std::string> names;
    for (const auto& run : deletes()) names.push_back(run.at(1));
    EXPECT_EQ(names, deleted) << "the same name twice runs twice against one listing";
}

TEST_F(DriverStoreRun, CleanupDryRunsAndThePurge) {
    write_machine();
    put_state("s.json", "oem7.inf");
    const json::Value dry = run({"cleanup", "--all", "--purge-state", "--dry-run"});
    EXPECT_TRUE(printed(
        R"({"kind":"cleanup","removed":["oem7.inf","oem9.inf"],"skipped":[],"purged_state":false,"dry_run":true})"))
        << last_text_;
    EXPECT_TRUE(deletes().empty());
    EXPECT_TRUE(std::filesystem::exists(state_folder() / "s.json"));

    machine_ = testing::MachineBuilder();  // nobody runs elevated now
    write_machine();
    const json::Value unelevated_dry = run({"cleanup", "--oem-inf", "oem7.inf", "--dry-run"});
    EXPECT_EQ(unelevated_dry["data"]["removed"], json::parse(R"(["oem7.inf"])").value()) << text(unelevated_dry);
    EXPECT_EQ(run({"cleanup", "--all"})["error"]["code"], "not_elevated");

    machine_.elevated("vokta-driver-helper");
    write_machine();
    const json::Value purged = run({"cleanup", "--purge-state"});
    EXPECT_TRUE(printed(R"({"kind":"cleanup","removed":[],"skipped":[],"purged_state":true,"dry_run":false})"))
        << last_text_;
    EXPECT_FALSE(std::filesystem::exists(state_folder()));
    EXPECT_TRUE(deletes().empty());
}

TEST_F(DriverStoreRun, LinksAreRefusedAsStateFolderStateFileAndPurgeTargetAndNeverFollowed) {
    write_machine();
    const std::filesystem::path outside = folder_.path() / "outside";
    testing::write_file(outside / "keep.txt", "keep");
    const auto state = put_state("s.json", "oem7.inf");
    std::filesystem::create_directory_symlink(outside, state_folder() / "linked");
    std::filesystem::create_symlink(state, state_folder() / "link.json");
    EXPECT_EQ(run({"restore", "--state-file", (state_folder() / "link.json").string()})["error"]["code"],
              "state_missing");
    EXPECT_EQ(run({"list-recovery-points"})["data"]["points"].size(), 1u) << last_text_;

    run({"cleanup", "--purge-state"});
    EXPECT_TRUE(printed(R"("purged_state":true)")) << last_text_;
    EXPECT_FALSE(std::filesystem::exists(state_folder()));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt")) << "the purge never follows a link";

    std::filesystem::create_directories(state_folder().parent_path());
    std::filesystem::create_directory_symlink(outside, state_folder());
    EXPECT_EQ(run({"list-recovery-points"})["error"]["code"], "state_io");
    run({"cleanup", "--purge-state"});
    EXPECT_TRUE(printed(R"("purged_state":false)")) << last_text_;
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

// The purge removes the state folder only as reached below its own product folder, and nothing a
// link anywhere in or on the way to it leads to.
TEST_F(DriverStoreRun, ThePurgeNeverReachesThroughALinkOnTheWayOrDeepInside) {
    namespace fs = std::filesystem;
    write_machine();
    const fs::path outside = folder_.path() / "outside";
    const fs::path local = folder_.path() / "local";
    struct Case {
        std::string what;
        std::function<void()> plant;
        bool purged;
    };
    const std::vector<Case> cases{
        {"a link in place of the product folder",
         [&] {
             testing::write_file(outside / "driver-helper" / "keep.txt", "keep");
             fs::create_directories(local);
             fs::create_directory_symlink(outside, local / "Vokta");
         },
         false},
        {"a link deep inside the state folder",
         [&] {
             testing::write_file(outside / "driver-helper" / "keep.txt", "keep");
             put_state("s.json", "oem7.inf");
             fs::create_directories(state_folder() / "packages" / "drv_1");
             fs::create_directory_symlink(outside, state_folder() / "packages" / "drv_1" / "package");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::remove_all(local);
        c.plant();
        run({"cleanup", "--purge-state"});
        EXPECT_TRUE(printed(c.purged ? R"("purged_state":true)" : R"("purged_state":false)")) << last_text_;
        EXPECT_EQ(platform::read_file(outside / "driver-helper" / "keep.txt").value_or(""), "keep");
        EXPECT_EQ(fs::exists(state_folder() / "s.json"), false);
    }
}

// An elevated restore reads and rewrites a state file only in its own state folder, reached
// without a link: a file named elsewhere, or one a planted link leads to, is refused before
// anything runs and stays as it was. The file it does rewrite is replaced, never written in place.
TEST_F(DriverStoreRun, AnElevatedRestoreTouchesOnlyStateFilesInItsOwnFolder) {
    namespace fs = std::filesystem;
    write_machine();
    const fs::path victim = folder_.path() / "victim";
    const fs::path local = folder_.path() / "local";
    // A state file of the helper's, moved to `to` once written where put_state writes.
    const auto state_at = [&](const fs::path& to) {
        const fs::path written = put_state("s.json", "oem7.inf");
        fs::create_directories(to.parent_path());
        fs::rename(written, to);
    };
    struct Case {
        std::string what;
        std::function<fs::path()> plant;  // the --state-file given
        fs::path file;                    // the file that must stay as it was
        std::string code;
    };
    const std::vector<Case> cases{
        {"a link in place of the state folder",
         [&] {
             state_at(victim / "s.json");
             fs::remove_all(state_folder());
             fs::create_directory_symlink(victim, state_folder());
             return state_folder() / "s.json";
         },
         victim / "s.json", "state_io"},
        {"a link in place of the product folder",
         [&] {
             state_at(victim / "driver-helper" / "s.json");
             fs::remove_all(local / "Vokta");
             fs::create_directory_symlink(victim, local / "Vokta");
             return state_folder() / "s.json";
         },
         victim / "driver-helper" / "s.json", "state_io"},
        {"a file outside the state folder",
         [&] {
             state_at(victim / "any" / "s.json");
             return victim / "any" / "s.json";
         },
         victim / "any" / "s.json", "path_refused"},
        {"the state folder named through a link",
         [&] {
             state_at(state_folder() / "s.json");
             fs::create_directory_symlink(state_folder(), victim / "linked");
             return victim / "linked" / "s.json";
         },
         state_folder() / "s.json", "path_refused"},
        {"the state folder named through ..",
         [&] {
             state_at(state_folder() / "s.json");
             return state_folder() / ".." / "driver-helper" / "s.json";
         },
         state_folder() / "s.json", "path_refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(victim);
        fs::remove_all(local);
        fs::create_directories(victim);
        const fs::path given = c.plant();
        const std::string before = platform::read_file(c.file).value();
        const json::Value answer = run({"restore", "--state-file", given.string()});
        EXPECT_EQ(answer.value("error", json::Value::object()).value("code", json::Value()), c.code) << text(answer);
        EXPECT_EQ(platform::read_file(c.file).value_or(""), before);
        EXPECT_TRUE(deletes().empty());
    }

    fs::remove_all(victim);
    fs::remove_all(local);
    fs::create_directories(victim);
    const fs::path state = put_state("s.json", "oem7.inf");
    const std::string before = platform::read_file(state).value();
    fs::create_hard_link(state, victim / "hard.json");
    const json::Value restored = run({"restore", "--state-file", state.string()});
    EXPECT_EQ(restored["data"]["removed_oem_inf"], "oem7.inf") << text(restored);
    EXPECT_TRUE(bind::load_state(state).value().installed_oem_inf == std::nullopt);
    EXPECT_EQ(platform::read_file(victim / "hard.json").value(), before) << "the state file is replaced, not rewritten";
}

TEST_F(DriverStoreRun, KillingTheHelpersGroupDuringAHungRemovalEndsPnputil) {
    store_.script("/delete-driver", PnputilScript{.hang = true});
    write_machine();
    // The helper's time-out here kills its process group, as the desktop side's does.
    const auto outcome = run_helper({"cleanup", "--oem-inf", "oem7.inf"}, {}, std::chrono::seconds(3));
    EXPECT_TRUE(outcome.timed_out);
    std::string pid;
    std::ifstream runs(machine_dir() / "pnputil_runs.jsonl");
    for (std::string line; std::getline(runs, line);) pid = json::parse(line).value()["pid"].get<std::string>();
    ASSERT_FALSE(pid.empty());
    const auto ended = [&] {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string fields;
        std::getline(stat, fields);
        const std::size_t close = fields.rfind(')');
        return !stat || close == std::string::npos || fields.substr(close + 2, 1) == "Z";
    };
    EXPECT_TRUE(testing::eventually(ended));
}

}  // namespace
}  // namespace vokta::driver_helper
