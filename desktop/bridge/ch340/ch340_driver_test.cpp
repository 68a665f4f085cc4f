#include "desktop/bridge/ch340/ch340_driver.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex.hpp"
#include "common/log/testing.hpp"
#include "platform/device_setup/setup_folder.hpp"
#include "platform/environment.hpp"
#include "testing/case_names.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::ch340 {
namespace {

namespace fs = std::filesystem;

// An installer and the digest the installation ships for it.
const std::string kInstaller = std::string("MZ\x90\x00", 4) + " setup of the WCH driver";
constexpr std::string_view kInstallerDigest = "7b90f6cbca4824a0ae53e12a221a83c1a051d55336bc1523b1fa963d1f069617";
// An installer of which only the signature is left.
constexpr std::string_view kDamaged = "MZ";
constexpr std::string_view kDamagedDigest = "9b8db510ef42b8ed54a3712636fda55a4f8cfcd5493e20b74ab00cd4f3979f2d";

using vokta::testing::write_file;

std::string read_text(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A machine of the simulated setup layer: its device list and elevation prompt in one folder,
// the application's resource folder in another.
class Ch340 : public ::testing::Test {
protected:
    Ch340() {
        environment_->set("VOKTA_RESOURCE_DIR", resources().string());
        environment_->set(std::string(platform::simulated_setup_dir_variable), setup_folder().string());
        fs::create_directories(setup_folder());
    }

    fs::path resources() const { return scratch_.path() / "share"; }
    fs::path setup_folder() const { return scratch_.path() / "setup"; }
    fs::path default_installer() const { return resources() / installer_default_path; }
    fs::path launches() const { return setup_folder() / "launches.log"; }

    void devices(std::string_view json) const { write_file(setup_folder() / "devices.json", json); }
    void prompt(std::string_view json) const { write_file(setup_folder() / "elevation.json", json); }
    void ship_installer(std::string_view content, std::string_view digest) const {
        write_file(default_installer(), content);
        write_file(resources() / installer_digest_path, std::string(digest) + "  CH341SER.EXE\n");
    }
    void set(std::string_view name, const std::string& value) const { environment_->set(std::string(name), value); }
    void unset(std::string_view name) const { environment_->unset(name); }

    vokta::testing::ScratchFolder scratch_;
    std::shared_ptr<platform::MapEnvironment> environment_ = std::make_shared<platform::MapEnvironment>();
    platform::ScopedEnvironment scope_{environment_};
};

struct DetectCase {
    std::string name;
    std::string devices;  // the simulated device list
    Ch340DriverStatus status;
    friend void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }
};

class Ch340Detection : public Ch340, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(Ch340Detection, ReadsTheWchDevices) {
    devices(GetParam().devices);
    EXPECT_EQ(detect_driver(), GetParam().status);
}

constexpr const char* kWorking =
    R"({"hardwareIds": "USB\\VID_1A86&PID_7523&REV_0264 USB\\VID_1A86&PID_7523", "status": {"flags": 25174026, "problem": 0}})";
constexpr const char* kBroken =
    R"({"hardwareIds": "USB\\VID_1A86&PID_55D4", "status": {"flags": 25175050, "problem": 28}})";
constexpr const char* kOther = R"({"hardwareIds": "USB\\VID_10C4&PID_EA60", "status": {"flags": 1024, "problem": 28}})";

std::string list(std::initializer_list<std::string_view> devices) {
    std::string json = "[";
    for (const auto device : devices) {
        if (json.size() > 1) json += ",";
        json += device;
    }
    return json + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Machines, Ch340Detection,
    ::testing::Values(
        DetectCase{"NoDevices", "[]", Ch340DriverStatus::Absent},
        DetectCase{"OnlyOtherVendors", list({kOther}), Ch340DriverStatus::Absent},
        DetectCase{"OneWorkingChip", list({kOther, kWorking}), Ch340DriverStatus::Ok},
        DetectCase{"LowerCaseHardwareId",
                   list({R"({"hardwareIds": "usb\\vid_1a86&pid_7523", "status": {"flags": 0, "problem": 0}})"}),
                   Ch340DriverStatus::Ok},
        DetectCase{"ProblemAfterWorkingChip", list({kWorking, kBroken}), Ch340DriverStatus::NeedsInstall},
        DetectCase{"ProblemBeforeWorkingChip", list({kBroken, kWorking}), Ch340DriverStatus::NeedsInstall},
        DetectCase{"ProblemFlagWithoutNumber",
                   list({R"({"hardwareIds": "USB\\VID_1A86&PID_7523", "status": {"flags": 1024, "problem": 0}})"}),
                   Ch340DriverStatus::NeedsInstall},
        DetectCase{"ProblemNumberWithoutFlag",
                   list({R"({"hardwareIds": "USB\\VID_1A86&PID_7523", "status": {"flags": 0, "problem": 1}})"}),
                   Ch340DriverStatus::NeedsInstall},
        DetectCase{"UnreadableStatus", list({kWorking, R"({"hardwareIds": "USB\\VID_1A86&PID_7523", "status": null})"}),
                   Ch340DriverStatus::NeedsInstall},
        DetectCase{"UnreadableHardwareIdDoesNotMatch", list({R"({"hardwareIds": null, "status": null})"}),
                   Ch340DriverStatus::Absent},
        DetectCase{"MalformedList", "[{\"hardwareIds\": 7}]", Ch340DriverStatus::Absent}),
    case_names::ByName{});

TEST_F(Ch340, AProblemDeviceIsLoggedWithItsProblemNumber) {
    devices(list({kWorking, kBroken}));
    const log::testing::CapturedLog captured;
    EXPECT_EQ(detect_driver(), Ch340DriverStatus::NeedsInstall);
    const auto event = captured.find("ch340 detect: WCH node present but not working");
    ASSERT_TRUE(event) << log::testing::describe(captured.events());
    EXPECT_EQ(event->level, log::Level::Info);
    EXPECT_EQ(event->field("problem"), "28");
}

TEST_F(Ch340, AnUnreadableDeviceListIsAbsentWithAWarning) {
    // The folder holds no device list, then no simulated setup layer is selected at all.
    for (const bool simulated : {true, false}) {
        if (!simulated) unset(platform::simulated_setup_dir_variable);
        const log::testing::CapturedLog captured;
        EXPECT_EQ(detect_driver(), Ch340DriverStatus::Absent);
        const auto event = captured.find_containing("ch340 detect: SetupDiGetClassDevsW failed: ");
        ASSERT_TRUE(event) << log::testing::describe(captured.events());
        EXPECT_EQ(event->level, log::Level::Warn);
        EXPECT_EQ(event->target, "vokta_lib::ch340::win");
    }
}

TEST(Ch340Status, WordsOfTheWebApp) {
    EXPECT_EQ(status_text(Ch340DriverStatus::Ok), "ok");
    EXPECT_EQ(status_text(Ch340DriverStatus::NeedsInstall), "needs_install");
    EXPECT_EQ(status_text(Ch340DriverStatus::Absent), "absent");
}

struct InstallerCase {
    std::string name;
    std::optional<std::string> override_content;  // a file VOKTA_CH340_PATH names; unset when none
    std::optional<std::string> default_content;   // the installer at its default place
    enum Found { None, Override, Default } found;
    friend void PrintTo(const InstallerCase& c, std::ostream* os) { *os << c.name; }
};

class Ch340InstallerLookup : public Ch340, public ::testing::WithParamInterface<InstallerCase> {};

TEST_P(Ch340InstallerLookup, TakesTheFirstWindowsProgram) {
    const auto own = scratch_.path() / "downloads" / "CH341SER.EXE";
    if (GetParam().override_content) {
        write_file(own, *GetParam().override_content);
        set(installer_override_variable, own.string());
    }
    if (GetParam().default_content) write_file(default_installer(), *GetParam().default_content);
    const std::optional<fs::path> expected[] = {std::nullopt, own, default_installer()};
    EXPECT_EQ(installer_path(), expected[GetParam().found]);
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, Ch340InstallerLookup,
    ::testing::Values(InstallerCase{"OverrideFirst", kInstaller, kInstaller, InstallerCase::Override},
                      InstallerCase{"OverrideTextFileSkipped", "not a program", kInstaller, InstallerCase::Default},
                      InstallerCase{"OverrideOfOneByteSkipped", "M", kInstaller, InstallerCase::Default},
                      InstallerCase{"DefaultOnly", std::nullopt, kInstaller, InstallerCase::Default},
                      InstallerCase{"DefaultNotAProgram", std::nullopt, "ZM", InstallerCase::None},
                      InstallerCase{"Nowhere", std::nullopt, std::nullopt, InstallerCase::None}),
    case_names::ByName{});

TEST_F(Ch340, ExecutableSignature) {
    const auto file = scratch_.path() / "file";
    for (const auto& [content, executable] : std::vector<std::pair<std::string, bool>>{
             {"MZ", true}, {"MZ\x90", true}, {"M", false}, {"", false}, {"mz..", false}, {"ZM..", false}}) {
        write_file(file, content);
        EXPECT_EQ(looks_like_executable(file), executable) << content;
    }
    EXPECT_FALSE(looks_like_executable(scratch_.path() / "missing"));
    EXPECT_FALSE(looks_like_executable(scratch_.path()));
}

TEST(Ch340Digest, DigestFileForms) {
    const auto digest = *common::hex_decode(kInstallerDigest);
    const Sha256 expected = [&] {
        Sha256 bytes{};
        std::ranges::copy(digest, bytes.begin());
        return bytes;
    }();
    const std::string upper = [] {
        std::string text(kInstallerDigest);
        for (auto& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    }();
    const std::string hex(kInstallerDigest);
    EXPECT_EQ(parse_digest(hex), expected);
    EXPECT_EQ(parse_digest(upper), expected);
    EXPECT_EQ(parse_digest("\xEF\xBB\xBF" + hex), std::nullopt);
    EXPECT_EQ(parse_digest(" " + hex + "  CH341SER.EXE\r\n"), expected);
    EXPECT_EQ(parse_digest(hex.substr(1)), std::nullopt);
    EXPECT_EQ(parse_digest(hex + "0"), std::nullopt);
    EXPECT_EQ(parse_digest(hex + "*CH341SER.EXE"), std::nullopt);
    EXPECT_EQ(parse_digest("g" + hex.substr(1)), std::nullopt);
    EXPECT_EQ(parse_digest(""), std::nullopt);
}

TEST_F(Ch340, FileDigestIsSha256) {
    write_file(scratch_.path() / "abc", "abc");
    const auto digest = file_sha256(scratch_.path() / "abc");
    ASSERT_TRUE(digest);
    EXPECT_EQ(common::hex_encode(*digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_sha256(scratch_.path() / "missing"), std::nullopt);
}

TEST_F(Ch340, AcceptedPromptStartsTheVerifiedInstallerInItsFolder) {
    ship_installer(kInstaller, kInstallerDigest);
    const log::testing::CapturedLog captured;
    EXPECT_TRUE(launch_installer());
    EXPECT_EQ(read_text(launches()),
              default_installer().string() + "\t" + default_installer().parent_path().string() + "\n");
    const auto event = captured.find("launching CH340 installer elevated");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->field("setup"), default_installer().string());
}

TEST_F(Ch340, AnOverriddenInstallerMustMatchTheShippedDigestToo) {
    ship_installer(kInstaller, kInstallerDigest);
    const auto planted = scratch_.path() / "downloads" / "CH341SER.EXE";
    write_file(planted, "MZ planted program");
    set(installer_override_variable, planted.string());

    const log::testing::CapturedLog captured;
    EXPECT_EQ(launch_installer(), std::unexpected(std::string("installer_hash_mismatch")));
    EXPECT_FALSE(fs::exists(launches()));
    const auto event = captured.find("ch340 installer refused: its SHA-256 differs from the shipped digest");
    ASSERT_TRUE(event) << log::testing::describe(captured.events());
    EXPECT_EQ(event->level, log::Level::Warn);
    EXPECT_EQ(event->field("setup"), planted.string());

    // The same program as the shipped one is started from wherever it was found.
    write_file(planted, kInstaller);
    EXPECT_TRUE(launch_installer());
    EXPECT_EQ(read_text(launches()), planted.string() + "\t" + planted.parent_path().string() + "\n");
}

TEST_F(Ch340, WithoutAShippedDigestNothingIsStarted) {
    write_file(default_installer(), kInstaller);
    for (const std::string& digest_file :
         std::vector<std::string>{"", "not a digest", std::string(kInstallerDigest).substr(2)}) {
        if (!digest_file.empty()) write_file(resources() / installer_digest_path, digest_file);
        EXPECT_EQ(launch_installer(), std::unexpected(std::string("installer_unverified"))) << digest_file;
    }
    // A digest beside an installer found outside the resource folder does not count.
    const auto own = scratch_.path() / "downloads" / "CH341SER.EXE";
    write_file(own, kInstaller);
    write_file(own.string() + ".sha256", kInstallerDigest);
    set(installer_override_variable, own.string());
    EXPECT_EQ(launch_installer(), std::unexpected(std::string("installer_unverified")));
    EXPECT_FALSE(fs::exists(launches()));
}

struct LaunchCase {
    std::string name;
    bool installer = true;
    std::string prompt;  // elevation.json; empty: none
    bool simulated = true;
    std::optional<std::string> error;
    std::optional<std::string> warning;  // the warning's start, when one is logged
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

class Ch340Launch : public Ch340, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(Ch340Launch, AnswersTheElevationOutcome) {
    if (GetParam().installer) ship_installer(kDamaged, kDamagedDigest);
    if (!GetParam().prompt.empty()) prompt(GetParam().prompt);
    if (!GetParam().simulated) unset(platform::simulated_setup_dir_variable);

    const log::testing::CapturedLog captured;
    const auto launched = launch_installer();
    if (GetParam().error) {
        EXPECT_EQ(launched, std::unexpected(*GetParam().error));
        EXPECT_FALSE(fs::exists(launches()));
    } else {
        EXPECT_TRUE(launched) << launched.error();
    }
    const auto warning = captured.find_containing("ch340 installer launch failed: ");
    if (GetParam().warning) {
        ASSERT_TRUE(warning) << log::testing::describe(captured.events());
        EXPECT_EQ(warning->level, log::Level::Warn);
        EXPECT_TRUE(warning->message.starts_with(*GetParam().warning)) << warning->message;
    } else {
        EXPECT_FALSE(warning) << warning->message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Ch340Launch,
    ::testing::Values(
        LaunchCase{"Accepted", true, R"({"answer": "accept"})", true, std::nullopt, std::nullopt},
        LaunchCase{"NotBundled", false, "", true, "installer_not_bundled", std::nullopt},
        LaunchCase{"PromptDeclinedIsNotLogged", true, R"({"answer": "decline"})", true, "uac_cancelled", std::nullopt},
        // A file with the signature but nothing after it is offered and started; the system refuses it.
        LaunchCase{"DamagedProgram", true, R"({"answer": "fail", "error": 193})", true, "launch_failed",
                   "ch340 installer launch failed: "},
        LaunchCase{"NoElevationOnThisSystem", true, "", false, "launch_failed",
                   "ch340 installer launch failed: elevated start is not available on this system; last_error=0"}),
    case_names::ByName{});

TEST_F(Ch340, TheLaunchFailureNamesTheSystemError) {
    ship_installer(kDamaged, kDamagedDigest);
    prompt(R"({"answer": "fail", "error": 193})");
    const log::testing::CapturedLog captured;
    EXPECT_EQ(launch_installer(), std::unexpected(std::string("launch_failed")));
    const auto warning = captured.find_containing("ch340 installer launch failed: ");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->message.ends_with("(os error 193); last_error=193")) << warning->message;
}

}  // namespace
}  // namespace vokta::ch340
