#include "driver-helper/winusb_inf.hpp"

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "driver-helper/own_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::driver_helper::bind {
namespace {

constexpr std::string_view kInfHardwareId = "USB\\VID_18D1&PID_4EE7&MI_00";
constexpr std::string_view kInfGuid = "{6e4a1f0c-3b2d-4c5e-8f90-a1b2c3d4e5f6}";

// The folder held as the helper holds its scratch folder, made when missing.
platform::OwnFolder held(const std::filesystem::path& folder) { return open_named_folder(folder, "inf_io").value(); }

TEST(GeneratedInf, MatchesTheGoldenFileByteForByte) {
    testing::ScratchFolder folder;
    const auto inf = generate_inf(held(folder.path() / "scratch"), kInfHardwareId, "Merzo", "VoktaM0",
                                  std::string(kInfGuid), platform::system_random());
    ASSERT_TRUE(inf) << inf.error().message;
    EXPECT_EQ(inf->file_name, "vokta_winusb_USB_VID_18D1_PID_4EE7_MI_00.inf");
    EXPECT_EQ(inf->inf_path, folder.path() / "scratch" / inf->file_name);
    EXPECT_EQ(inf->interface_guid, kInfGuid);
    const std::string written = platform::read_file(inf->inf_path).value();
    const std::string golden = platform::read_file(
                                   std::filesystem::path(vokta::testing::tree_path(VOKTA_DRIVER_HELPER_TESTDATA)) /
                                   inf->file_name)
                                   .value();
    EXPECT_EQ(written, golden);
    EXPECT_EQ(std::ranges::count(written, '\n'), 61);
    EXPECT_TRUE(written.ends_with('\n'));
    EXPECT_EQ(written.find('\r'), std::string::npos);
    EXPECT_FALSE(written.starts_with("\xEF\xBB\xBF"));
}

TEST(GeneratedInf, AFreshGuidIsLowerCaseVersionFourAndNewEachTime) {
    testing::ScratchFolder folder;
    std::set<std::string> seen;
    const platform::OwnFolder scratch = held(folder.path() / "scratch");
    for (int run = 0; run < 2; ++run) {
        const auto inf = generate_inf(scratch, kInfHardwareId, "Merzo", "VoktaM0", std::nullopt,
                                      platform::system_random());
        ASSERT_TRUE(inf);
        const std::string& guid = inf->interface_guid;
        ASSERT_EQ(guid.size(), 38u) << guid;
        EXPECT_EQ(guid.front(), '{');
        EXPECT_EQ(guid.back(), '}');
        EXPECT_EQ(guid[15], '4') << guid;
        EXPECT_NE(std::string_view("89ab").find(guid[20]), std::string_view::npos) << guid;
        for (char c : guid) EXPECT_FALSE(c >= 'A' && c <= 'Z') << guid;
        EXPECT_NE(platform::read_file(inf->inf_path).value().find("\"" + guid + "\""), std::string::npos);
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST(GeneratedInf, GivenGuidsAreBracedOnceAndMustReadAsAGuid) {
    struct Case {
        std::string given;
        std::optional<std::string> written;  // none: refused
    };
    const std::vector<Case> cases{
        {"  {6E4A1F0C-3B2D-4C5E-8F90-A1B2C3D4E5F6} ", "{6E4A1F0C-3B2D-4C5E-8F90-A1B2C3D4E5F6}"},
        {"6e4a1f0c-3b2d-4c5e-8f90-a1b2c3d4e5f6", std::string(kInfGuid)},
        {" {ABC} ", std::nullopt},
        {"abc", std::nullopt},
        {"{6e4a1f0c3b2d4c5e8f90a1b2c3d4e5f6}", std::nullopt},
        {"{6e4a1f0c-3b2d-4c5e-8f90-a1b2c3d4e5f6}}", std::nullopt},
        {"{6e4a1f0c-3b2d-4c5e-8f90-a1b2c3d4e5f6}\"\r\nX", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const auto guid = interface_guid(c.given, platform::system_random());
        if (c.written) {
            ASSERT_TRUE(guid) << guid.error().message;
            EXPECT_EQ(*guid, *c.written);
        } else {
            ASSERT_FALSE(guid);
            EXPECT_EQ(guid.error().code, "invalid_inf_value");
            EXPECT_NE(guid.error().message.find("--interface-guid"), std::string::npos);
        }
    }
}

TEST(GeneratedInf, TextsThatWouldChangeTheFilesStructureAreRefusedBeforeAnythingIsWritten) {
    testing::ScratchFolder folder;
    struct Case {
        std::string manufacturer = "Merzo";
        std::string product = "VoktaM0";
        std::string option;
    };
    const std::vector<Case> cases{
        {.manufacturer = "Merzo\r\n[Strings]", .option = "--manufacturer"},
        {.manufacturer = "Mer\"zo", .option = "--manufacturer"},
        {.product = "%12%", .option = "--product"},
        {.product = "Vokta\x01", .option = "--product"},
        {.product = "Vokta\x7F", .option = "--product"},
        {.product = "Vokta\tM0", .option = "--product"},
    };
    const platform::OwnFolder scratch = held(folder.path() / "scratch");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const auto inf = generate_inf(scratch, kInfHardwareId, c.manufacturer, c.product, std::nullopt,
                                      platform::system_random());
        ASSERT_FALSE(inf);
        EXPECT_EQ(inf.error().code, "invalid_inf_value");
        EXPECT_TRUE(inf.error().message.starts_with(c.option)) << inf.error().message;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "scratch"));
    }
    EXPECT_TRUE(generate_inf(scratch, kInfHardwareId, "Merzo GmbH & Co. (Ö)", "Vokta M0 'x'", std::nullopt,
                             platform::system_random()));
}

TEST(GeneratedInf, TheHardwareIdMustBeAUsbIdWithPrefixesInOneCase) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"USB\\VID_18D1&PID_4EE7", true},          {"usb\\vid_18d1&pid_4ee7", true},
        {"Usb\\VID_18d1&PID_4Ee7&MI_0a", true},    {"USB\\VID_18D1&PID_4EE7&mi_00", true},
        {"USB\\Vid_18D1&PID_4EE7", false},         {"USB\\VID_18D1&PID_4EE", false},
        {"USB\\VID_18D1&PID_4EE7&MI_000", false},  {"USB\\VID_18D1&PID_4EE7&REV_0440", false},
        {"USB\\VID_18D1&PID_4EE7&MI_00&X", false}, {"USB\\PID_4EE7&VID_18D1", false},
        {"HID\\VID_18D1&PID_4EE7", false},         {"USB\\VID_18D1&PID_4EE7\\0000", false},
        {"USB\\VID_18D1&PID_4EG7", false},
    };
    for (const auto& [id, passes] : cases) {
        SCOPED_TRACE(id);
        const auto checked = check_hardware_id(id);
        EXPECT_EQ(checked.has_value(), passes);
        if (!checked) {
            EXPECT_EQ(checked.error().code, "invalid_hwid");
            EXPECT_EQ(checked.error().message,
                      "hardware id `" + id + "` must be USB\\VID_xxxx&PID_yyyy or USB\\VID_xxxx&PID_yyyy&MI_zz");
        }
    }
}

TEST(ScratchFolder, LiesUnderLocalDataElseTheTemporaryFolderAndRefusesALink) {
    testing::ScratchFolder folder;
    const std::string id = "USB\\VID_18D1&PID_4EE7&MI_00\\6&2B0D1C7C&0&0000\xC3\xA9";
    const std::string component = "USB_VID_18D1_PID_4EE7_MI_00_6_2B0D1C7C_0_0000_";
    {
        platform::ScopedEnvironment env(std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{
            {"XDG_DATA_HOME", (folder.path() / "local").string()}, {"TMPDIR", (folder.path() / "tmp").string()}}));
        const auto scratch = scratch_dir(id);
        ASSERT_TRUE(scratch);
        EXPECT_EQ(scratch->path(), folder.path() / "local" / "Vokta" / "driver-helper" / "scratch" / component);
        EXPECT_TRUE(std::filesystem::is_directory(scratch->path()));
    }
    {
        platform::ScopedEnvironment env(std::make_shared<platform::MapEnvironment>(
            platform::MapEnvironment{{"TMPDIR", (folder.path() / "tmp").string()}}));
        const auto scratch = scratch_dir(id);
        ASSERT_TRUE(scratch);
        EXPECT_EQ(scratch->path(), folder.path() / "tmp" / "Vokta" / "driver-helper" / "scratch" / component);

        std::filesystem::create_directories(folder.path() / "elsewhere");
        const auto linked = folder.path() / "tmp" / "Vokta" / "driver-helper" / "scratch" / "linked";
        std::filesystem::create_directory_symlink(folder.path() / "elsewhere", linked);
        const auto refused = scratch_dir("linked");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "inf_io");
        EXPECT_FALSE(open_named_folder(linked, "inf_io"));
        EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "elsewhere"));
    }
}

}  // namespace
}  // namespace vokta::driver_helper::bind
