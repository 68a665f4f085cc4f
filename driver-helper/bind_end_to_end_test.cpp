// `bind` of the real program on a simulated machine, with the pnputil stand-in as the machine's
// pnputil.exe, and the way back through `restore`.
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/sha256.hpp"
#include "common/zip/testing/zip_builder.hpp"
#include "driver-helper/recovery_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/simulated_windows/driver_store_builder.hpp"
#include "testing/simulated_windows/driver_store_file.hpp"
#include "testing/simulated_windows/machine_builder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::driver_helper {
namespace {

namespace fixtures = testing::fixtures;

const std::string kMtpId(fixtures::phone_mtp_id);
const std::string kStagedInf =
    "[Version]\r\nProvider = \"Vokta\"\r\n[Models]\r\n%Dev% = Install, USB\\VID_18D1&PID_4EE7&MI_00\r\n";

const std::string kOtherInf =
    "[Version]\r\nProvider = \"Other\"\r\n[Models]\r\n%Dev% = Install, USB\\VID_18D1&PID_4EE7&MI_00\r\n";

std::string compact(const json::Value& value) { return json::to_string(value); }

// The answer's error code, or null for an answer without one.
json::Value error_code(const json::Value& answer) {
    return answer.value("error", json::Value::object()).value("code", json::Value());
}

// A program of the same user watching the scratch folder: the moment `trigger` has been written
// there it swaps `target` for a file of its own, once.
class SwappingWatcher {
public:
    SwappingWatcher(std::filesystem::path folder, std::string trigger, std::string target, std::string bytes)
        : folder_(std::move(folder)),
          trigger_(std::move(trigger)),
          target_(std::move(target)),
          bytes_(std::move(bytes)),
          thread_([this] { watch(); }) {}
    ~SwappingWatcher() {
        stop_ = true;
        thread_.join();
    }
    SwappingWatcher(const SwappingWatcher&) = delete;
    SwappingWatcher& operator=(const SwappingWatcher&) = delete;

    bool swapped() const { return swapped_; }

private:
    void watch() {
        while (!stop_) {
            std::error_code error;
            if (!std::filesystem::exists(folder_ / trigger_, error)) continue;
            std::ofstream(folder_ / ".swap", std::ios::binary | std::ios::trunc) << bytes_;
            std::filesystem::rename(folder_ / ".swap", folder_ / target_, error);
            if (!error) {
                swapped_ = true;
                return;
            }
        }
    }

    const std::filesystem::path folder_;
    const std::string trigger_;
    const std::string target_;
    const std::string bytes_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> swapped_{false};
    std::thread thread_;  // last, so that it starts once everything it reads is set
};

class BindProgram : public ::testing::Test {
protected:
    BindProgram() {
        machine_.elevated("vokta-driver-helper").nodes(fixtures::composite_phone());
        store_.next_oem(12);
    }

    void write_machine() {
        machine_.write(machine_dir());
        store_.write(machine_dir(), vokta::testing::tree_path(VOKTA_PNPUTIL_STANDIN_EXE));
    }

    json::Value run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), vokta::testing::tree_path(VOKTA_DRIVER_HELPER_EXE));
        platform::ProcessSpec spec{.argv = std::move(args)};
        spec.environment = {{"VOKTA_SIMULATED_WINDOWS", machine_dir().string()},
                            {"XDG_DATA_HOME", local().string()},
                            {"XDG_CONFIG_HOME", (folder_.path() / "roaming").string()},
                            {"TMPDIR", (folder_.path() / "tmp").string()},
                            {"HOME", ""},
                            {"SPDLOG_LEVEL", "off"}};
        for (auto& [name, value] : env) spec.environment[name] = value;
        spec.timeout = std::chrono::seconds(30);
        const auto outcome = platform::run_process(spec);
        EXPECT_TRUE(outcome.has_value());
        auto parsed = json::parse(outcome ? outcome->stdout_text : "");
        EXPECT_TRUE(parsed.has_value()) << (outcome ? outcome->stdout_text + outcome->stderr_text : "");
        if (!parsed) return json::Value::object();
        EXPECT_EQ(outcome->exit_code, (*parsed)["ok"].get<bool>() ? 0 : 1);
        return *parsed;
    }

    std::vector<std::string> bind_args(const std::string& instance_id = kMtpId) const {
        return {"bind", "--instance-id", instance_id, "--trace-id", "t"};
    }

    // A package staged as the desktop stages it: in a folder of its own that only the user may write.
    std::filesystem::path stage_package(const std::string& bytes) const {
        const auto folder = local() / "Vokta" / "driver-helper" / "packages" / "drv_0123456789abcdef0123456789abcdef";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        testing::write_file(folder / "package.zip", bytes);
        return folder / "package.zip";
    }

    std::optional<std::string> service_of(const std::string& instance_id) {
        const json::Value listed = run({"inspect", "--vid", "18d1"});
        for (const json::Value& node : listed["data"]["interfaces"]) {
            if (node["instance_id"] == instance_id) {
                return node["current_service"].is_string() ? std::optional(node["current_service"].get<std::string>())
                                                           : std::nullopt;
            }
        }
        ADD_FAILURE() << instance_id << " not listed: " << compact(listed);
        return std::nullopt;
    }

    // The packages in the simulated driver store that pnputil added from an INF of this provider.
    std::size_t installed_from(std::string_view provider) const {
        const auto store = platform::read_file(machine_dir() / std::string(testing::driver_store_file));
        const json::Value parsed = store ? json::parse(*store).value_or(json::Value::object()) : json::Value::object();
        std::size_t count = 0;
        for (const json::Value& package : parsed.value("packages", json::Value::array())) {
            count += package.value("provider_name", json::Value()) == provider;
        }
        return count;
    }

    std::filesystem::path local() const { return folder_.path() / "local"; }
    std::filesystem::path machine_dir() const { return folder_.path() / "machine"; }
    std::filesystem::path helper_folder() const { return local() / "Vokta" / "driver-helper"; }
    std::filesystem::path default_state() const { return helper_folder() / bind::state_file_name(kMtpId); }
    std::filesystem::path default_scratch() const {
        return helper_folder() / "scratch" / bind::sanitized_component(kMtpId);
    }

    testing::ScratchFolder folder_;
    testing::MachineBuilder machine_;
    testing::DriverStoreBuilder store_;
};

TEST_F(BindProgram, RefusedTargetsLeaveNoFolderOrState) {
    testing::NodeSpec lone;
    lone.instance_id = "USB\\VID_2717&PID_FF48\\1234";
    lone.registry = {{"SPDRP_HARDWAREID", json::parse(R"(["USB\\VID_2717&PID_FF48&REV_0223"])").value()},
                     {"SPDRP_COMPATIBLEIDS", json::parse(R"(["USB\\Class_FF"])").value()}};
    machine_.node(lone);
    write_machine();
    struct Case {
        std::string instance_id;
        std::map<std::string, std::string> env{};
        std::string code;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::string(fixtures::phone_parent_id),
         {},
         "locked_target",
         "device " + std::string(fixtures::phone_parent_id) + " is locked by safety policy"},
        {"usb\\vid_2717&pid_ff48\\1234",
         {},
         "no_supported_hwid",
         "device usb\\vid_2717&pid_ff48\\1234 does not expose a supported hardware id"},
        {"USB\\VID_0000&PID_0000\\1", {}, "not_found", ""},
        {kMtpId, {{"VOKTA_SIMULATED_WINDOWS", ""}}, "not_elevated", "bind requires the helper to run as root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const json::Value answer = run(bind_args(c.instance_id), c.env);
        EXPECT_EQ(answer["error"]["code"], c.code) << compact(answer);
        if (!c.message.empty()) {
            EXPECT_EQ(answer["error"]["message"], c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(helper_folder())) << c.code;
    }
    EXPECT_TRUE(testing::pnputil_runs(machine_dir()).empty());
}

TEST_F(BindProgram, RecoveryMetadataIsAnyJsonValueAndBadTextStopsBeforeTheInf) {
    machine_ = testing::MachineBuilder().nodes(fixtures::composite_phone());  // not elevated
    write_machine();
    std::vector<std::string> args = bind_args();
    args.insert(args.end(), {"--dry-run", "--recovery-metadata", "42"});
    const json::Value stored = run(args);
    ASSERT_EQ(stored["ok"], true) << compact(stored);
    EXPECT_EQ(bind::load_state(default_state()).value().recovery_metadata, json::Value(42));

    std::filesystem::remove_all(helper_folder());
    args.back() = "{";
    const json::Value refused = run(args);
    EXPECT_EQ(refused["error"]["code"], "recovery_metadata_invalid");
    EXPECT_TRUE(refused["error"]["message"].get<std::string>().starts_with("invalid metadata JSON: "));
    EXPECT_TRUE(std::filesystem::is_directory(default_scratch()));
    EXPECT_TRUE(std::filesystem::is_empty(default_scratch()));
    EXPECT_FALSE(std::filesystem::exists(default_state()));
}

TEST_F(BindProgram, ADryRunUnelevatedWritesTheInfAndStateRunsNothingAndKeepsAnInstalledPoint) {
    machine_ = testing::MachineBuilder().nodes(fixtures::composite_phone());
    write_machine();
    std::vector<std::string> args = bind_args();
    args.push_back("--dry-run");
    const json::Value answer = run(args, {{"XDG_DATA_HOME", ""}});
    ASSERT_EQ(answer["ok"], true) << compact(answer);
    const json::Value& data = answer["data"];
    const auto scratch = folder_.path() / "tmp" / "Vokta" / "driver-helper" / "scratch" /
                         bind::sanitized_component(kMtpId);
    EXPECT_EQ(data["kind"], "bind");
    EXPECT_EQ(data["generated_inf_path"], (scratch / "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf").string());
    EXPECT_TRUE(data["installed_oem_inf"].is_null());
    EXPECT_EQ(data["dry_run"], true);
    EXPECT_EQ(data["signed_cat"], false);
    EXPECT_EQ(data["original"]["current_service"], "WUDFWpdMtp");
    EXPECT_TRUE(std::filesystem::exists(data["generated_inf_path"].get<std::string>()));
    const auto state_path = folder_.path() / "roaming" / "Vokta" / "driver-helper" / bind::state_file_name(kMtpId);
    EXPECT_EQ(data["state_file"], state_path.string());
    EXPECT_EQ(bind::load_state(state_path).value().installed_oem_inf, std::nullopt);
    EXPECT_TRUE(testing::pnputil_runs(machine_dir()).empty());

    SavedState installed = bind::load_state(state_path).value();
    installed.installed_oem_inf = "oem4.inf";
    ASSERT_TRUE(bind::save_state(installed, state_path));
    const std::string before = platform::read_file(state_path).value();
    const json::Value again = run(args, {{"XDG_DATA_HOME", ""}});
    ASSERT_EQ(again["ok"], true) << compact(again);
    EXPECT_EQ(again["data"]["state_file"], state_path.string());
    EXPECT_EQ(platform::read_file(state_path).value(), before);
}

// What an elevated bind trusts of a staged package: exactly the bytes that were verified, from
// a folder only the user may write.
TEST_F(BindProgram, TheElevatedBindInstallsOnlyTheVerifiedPackageFromAPrivateFolder) {
    const std::string verified = common::testing::build_zip(
        {{"drv/vokta_pixel.inf", kStagedInf}, {"drv/vokta_pixel.cat", "cat"}});
    const std::string replaced = common::testing::build_zip(
        {{"evil.inf", kStagedInf + "; other\r\n"}, {"evil.cat", "cat"}});
    struct Case {
        std::string what;
        std::string staged;
        std::optional<std::string> sha256;
        bool shared_folder = false;
        std::string code;  // empty: installed
    };
    const std::vector<Case> cases{
        {"replaced after verification", replaced, common::sha256_hex(verified), false, "package_sha256_mismatch"},
        {"a staging folder others may write", verified, common::sha256_hex(verified), true,
         "driver_package_open_failed"},
        {"no verified hash", verified, std::nullopt, false, "package_sha256_mismatch"},
        {"the verified package", verified, common::sha256_hex(verified), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder_.path() / "local");
        write_machine();
        const auto zip = stage_package(c.staged);
        if (c.shared_folder) {
            std::filesystem::permissions(zip.parent_path(), std::filesystem::perms::group_write,
                                         std::filesystem::perm_options::add);
        }
        std::vector<std::string> args = bind_args();
        args.insert(args.end(), {"--package-zip", zip.string()});
        if (c.sha256) args.insert(args.end(), {"--package-sha256", *c.sha256});
        const json::Value answer = run(args);
        if (c.code.empty()) {
            EXPECT_EQ(answer["ok"], true) << compact(answer);
            EXPECT_EQ(service_of(kMtpId), "WinUSB");
            continue;
        }
        EXPECT_EQ(answer["error"]["code"], c.code) << compact(answer);
        EXPECT_EQ(service_of(kMtpId), "WUDFWpdMtp") << "the device keeps its driver";
        EXPECT_TRUE(testing::pnputil_runs(machine_dir()).empty());
        EXPECT_FALSE(std::filesystem::exists(default_state()));
        EXPECT_FALSE(std::filesystem::exists(default_scratch() / "package"));
    }
}

// pnputil reads what `bind` wrote by its path. Another program of the user swaps the INF the
// moment the file it waits for is written; whenever the swap lands, the swapped INF never stays
// installed.
TEST_F(BindProgram, AnInfSwappedAfterItWasWrittenIsNeverLeftInstalled) {
    const std::string package = common::testing::build_zip(
        {{"drv/vokta_pixel.inf", kStagedInf}, {"drv/vokta_pixel.cat", "cat"}});
    struct Case {
        std::string road;
        bool from_package;
        std::string trigger;  // the file whose writing the watcher waits for
        std::string target;   // the INF it swaps
    };
    const std::vector<Case> cases{
        {"a package, swapped after its CAT", true, "package/vokta_pixel.cat", "package/vokta_pixel.inf"},
        {"a generated INF, swapped after it", false, "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf",
         "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf"},
    };
    constexpr int kBinds = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        int left_installed = 0;
        int swaps = 0;
        for (int bind = 0; bind < kBinds; ++bind) {
            std::filesystem::remove_all(local());
            write_machine();
            std::vector<std::string> args = bind_args();
            if (c.from_package) {
                const auto zip = stage_package(package);
                args.insert(args.end(),
                            {"--package-zip", zip.string(), "--package-sha256", common::sha256_hex(package)});
            }
            const std::filesystem::path trigger = default_scratch() / c.trigger;
            {
                const SwappingWatcher watcher(trigger.parent_path(), trigger.filename().string(),
                                              (default_scratch() / c.target).filename().string(), kOtherInf);
                run(args);
                swaps += watcher.swapped();
            }
            left_installed += installed_from("Other") > 0;
        }
        EXPECT_EQ(left_installed, 0) << "of " << kBinds << " binds, " << swaps << " with the INF swapped";
    }
}

// What an elevated bind writes or clears lies below its own folder: a link on the way there, a
// scratch folder others may write, or a folder or file the caller names is refused, and nothing
// outside is touched. A run that is not elevated still takes the caller's folder and file.
TEST_F(BindProgram, AnElevatedBindWritesAndClearsOnlyBelowItsOwnFolder) {
    const std::string package = common::testing::build_zip(
        {{"drv/vokta_pixel.inf", kStagedInf}, {"drv/vokta_pixel.cat", "cat"}});
    const std::filesystem::path victim = folder_.path() / "victim";
    const std::filesystem::path other = folder_.path() / "other";
    const std::filesystem::path named_state = folder_.path() / "any" / "where" / "state.json";
    // Staged outside the local data folder, which some cases replace by a link.
    const std::filesystem::path zip = folder_.path() / "staged" / "package.zip";
    testing::write_file(zip, package);
    std::filesystem::permissions(zip.parent_path(), std::filesystem::perms::owner_all);
    struct Case {
        std::string what;
        std::function<void()> plant;
        std::vector<std::string> extra;
        std::string code;
        std::filesystem::path untouched;  // a folder that must hold only precious.txt afterwards
    };
    const std::vector<Case> cases{
        {"a link in place of the scratch folder",
         [&] {
             testing::write_file(victim / bind::sanitized_component(kMtpId) / "package" / "precious.txt", "keep");
             std::filesystem::create_directories(helper_folder());
             std::filesystem::create_directory_symlink(victim, helper_folder() / "scratch");
         },
         {},
         "inf_io",
         victim / bind::sanitized_component(kMtpId) / "package"},
        {"a link in place of the product folder",
         [&] {
             testing::write_file(victim / "driver-helper" / "precious.txt", "keep");
             std::filesystem::create_directories(local());
             std::filesystem::create_directory_symlink(victim, local() / "Vokta");
         },
         {},
         "inf_io",
         victim / "driver-helper"},
        {"a scratch folder anyone may write",
         [&] {
             testing::write_file(default_scratch() / "precious.txt", "keep");
             std::filesystem::permissions(default_scratch(), std::filesystem::perms::all);
         },
         {},
         "inf_io",
         default_scratch()},
        {"--scratch-dir",
         [&] { testing::write_file(other / "package" / "precious.txt", "keep"); },
         {"--scratch-dir", other.string()},
         "path_refused",
         other / "package"},
        {"--state-file", [] {}, {"--state-file", named_state.string()}, "path_refused", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& folder : {local(), victim, other, named_state.parent_path().parent_path()}) {
            std::filesystem::remove_all(folder);
        }
        write_machine();
        c.plant();
        std::vector<std::string> args = bind_args();
        args.insert(args.end(), {"--package-zip", zip.string(), "--package-sha256", common::sha256_hex(package)});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const json::Value answer = run(args);
        EXPECT_EQ(error_code(answer), c.code) << compact(answer);
        EXPECT_TRUE(testing::pnputil_runs(machine_dir()).empty());
        EXPECT_FALSE(std::filesystem::exists(named_state));
        if (!c.untouched.empty()) {
            std::vector<std::string> left;
            std::error_code missing;
            for (const auto& entry : std::filesystem::directory_iterator(c.untouched, missing)) {
                left.push_back(entry.path().filename().string());
            }
            std::ranges::sort(left);
            EXPECT_EQ(left, std::vector<std::string>{"precious.txt"});
        }
    }

    machine_ = testing::MachineBuilder().nodes(fixtures::composite_phone());  // nobody runs elevated now
    write_machine();
    std::filesystem::remove_all(other);
    const json::Value dry = run({"bind", "--instance-id", kMtpId, "--dry-run", "--scratch-dir", other.string(),
                                 "--state-file", named_state.string()});
    ASSERT_EQ(dry["ok"], true) << compact(dry);
    EXPECT_EQ(dry["data"]["generated_inf_path"], (other / "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf").string());
    EXPECT_EQ(dry["data"]["state_file"], named_state.string());
    EXPECT_TRUE(bind::load_state(named_state));
}

TEST_F(BindProgram, APackageBoundElevatedIsListedAndRestoredToTheOriginalService) {
    write_machine();
    const std::string package = common::testing::build_zip(
        {{"drv/vokta_pixel.inf", kStagedInf}, {"drv/vokta_pixel.cat", "cat"}, {"readme.txt", "read me"}});
    const auto zip = stage_package(package);
    std::vector<std::string> args = bind_args();
    args.insert(args.end(), {"--package-zip", zip.string(), "--package-sha256", common::sha256_hex(package),
                             "--recovery-metadata", R"({"packageSource":"cloud","operationTraceId":"op-1"})"});
    const json::Value bound = run(args);
    ASSERT_EQ(bound["ok"], true) << compact(bound);
    const json::Value& data = bound["data"];
    EXPECT_EQ(data["installed_oem_inf"], "oem12.inf");
    EXPECT_EQ(data["signed_cat"], true);
    EXPECT_EQ(data["interface_guid"], "");
    EXPECT_EQ(data["generated_inf_path"], (default_scratch() / "package" / "vokta_pixel.inf").string());
    EXPECT_EQ(data["generated_cat_path"], (default_scratch() / "package" / "vokta_pixel.cat").string());
    EXPECT_EQ(data["state_file"], default_state().string());
    EXPECT_EQ(service_of(kMtpId), "WinUSB");
    EXPECT_EQ(bind::load_state(default_state()).value().installed_oem_inf, "oem12.inf");

    bool listed = false;
    const json::Value drivers = run({"enum-temp-drivers"});
    for (const json::Value& entry : drivers["data"]["drivers"]) {
        listed = listed || entry["published_name"] == "oem12.inf";
    }
    EXPECT_TRUE(listed) << compact(drivers);

    const json::Value restored = run({"restore", "--state-file", default_state().string()});
    EXPECT_EQ(restored["data"]["removed_oem_inf"], "oem12.inf") << compact(restored);
    EXPECT_EQ(service_of(kMtpId), "WUDFWpdMtp");
    const json::Value points = run({"list-recovery-points"})["data"]["points"];
    ASSERT_EQ(points.size(), 1u) << compact(points);
    EXPECT_EQ(points[0]["has_change"], false);
    EXPECT_EQ(points[0]["package_source"], "cloud");
    EXPECT_EQ(points[0]["hardware_id"], "USB\\VID_18D1&PID_4EE7&REV_0440&MI_00");
}

}  // namespace
}  // namespace vokta::driver_helper
