#include "desktop/bridge/firmware/firmware_bundle.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "common/log/testing.hpp"
#include "platform/environment.hpp"
#include "testing/case_names.hpp"
#include "desktop/bridge/firmware/testing/installed_bundle.hpp"

namespace vokta::firmware {
namespace {

namespace fs = std::filesystem;

using testing::InstalledBundle;
using testing::segment;
using testing::write_file;
const std::string& kImage = testing::image_bytes;
const std::string& kData = testing::data_bytes;

class FirmwareBundle : public ::testing::Test {
protected:
    void put(std::string_view relative, std::string_view content) const { bundle_.put(relative, content); }
    void remove(std::string_view relative) const { bundle_.remove(relative); }
    void set(std::string_view name, const std::string& value) const { bundle_.set(name, value); }
    fs::path installed(std::string_view relative) const { return bundle_.installed(relative); }
    const fs::path& root() const { return bundle_.root(); }

    InstalledBundle bundle_;
};

struct BundleCase {
    std::string name;
    std::map<std::string, std::string> replaced;  // segment name -> content
    std::vector<std::string> removed;             // segment names, or "tool"
    FirmwareBundleReport report;
    friend void PrintTo(const BundleCase& c, std::ostream* os) { *os << c.name; }
};

class BundleCheck : public FirmwareBundle, public ::testing::WithParamInterface<BundleCase> {};

TEST_P(BundleCheck, ReportsEveryProblemInTableOrder) {
    for (const auto& [name, content] : GetParam().replaced) put(segment(name).default_path, content);
    for (const auto& name : GetParam().removed) {
        remove(name == "tool" ? espflash_default_path : segment(name).default_path);
    }
    const auto report = check_bundle();
    EXPECT_EQ(report.ready, GetParam().report.ready);
    EXPECT_EQ(report.missing, GetParam().report.missing);
    EXPECT_EQ(report.espflash_missing, GetParam().report.espflash_missing);
    EXPECT_EQ(is_available(), GetParam().report.ready);
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleCheck,
    ::testing::Values(
        BundleCase{"Complete", {}, {}, {true, {}, false}},
        BundleCase{"OnlyToolMissing", {}, {"tool"}, {false, {}, true}},
        BundleCase{"BootloaderWithoutMagic", {{"bootloader", kData}}, {}, {false, {"not_an_image:bootloader"}, false}},
        BundleCase{"AppWithoutMagic", {{"app", "\xE8"}}, {}, {false, {"not_an_image:app"}, false}},
        // Only application images are held to the magic byte.
        BundleCase{"DataSegmentsTakeAnyFirstByte",
                   {{"otadata", "\xFF"}, {"partition-table", "\xAA\x50"}},
                   {},
                   {true, {}, false}},
        BundleCase{"EmptyOtadata", {{"otadata", ""}}, {}, {false, {"empty:otadata"}, false}},
        BundleCase{"EmptyImageIsEmptyNotUnrecognised", {{"bootloader", ""}}, {}, {false, {"empty:bootloader"}, false}},
        BundleCase{
            "TwoMissingInTableOrder", {}, {"app", "bootloader"}, {false, {"missing:bootloader", "missing:app"}, false}},
        BundleCase{
            "EverythingWrong",
            {{"bootloader", ""}, {"app", kData}},
            {"partition-table", "otadata", "tool"},
            {false, {"empty:bootloader", "missing:partition-table", "missing:otadata", "not_an_image:app"}, true}}),
    case_names::ByName{});

TEST_F(FirmwareBundle, LoadedSegmentsCarryTheirFileAndRow) {
    const auto app = load_segment(segment("app"));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->source_path, installed(segment("app").default_path));
    EXPECT_EQ(app->bytes, std::vector<std::uint8_t>(kImage.begin(), kImage.end()));
    EXPECT_EQ(app->spec, &segment("app"));
}

TEST_F(FirmwareBundle, AFolderInPlaceOfAnImageIsMissing) {
    remove(segment("otadata").default_path);
    fs::create_directories(installed(segment("otadata").default_path));
    EXPECT_EQ(load_segment(segment("otadata")).error(), "missing:otadata");
}

TEST_F(FirmwareBundle, FirmwareFolderOverridesOnlyTheImagesItHolds) {
    const auto folder = root() / "fw";
    write_file(folder / "vokta-esp32-hid-app.bin", "\xE9\x7F");
    set(firmware_dir_variable, " " + folder.string() + " ");

    const auto app = load_segment(segment("app"));
    ASSERT_TRUE(app) << app.error();
    EXPECT_EQ(app->source_path, folder / "vokta-esp32-hid-app.bin");
    EXPECT_EQ(app->bytes, (std::vector<std::uint8_t>{0xE9, 0x7F}));
    const auto bootloader = load_segment(segment("bootloader"));
    ASSERT_TRUE(bootloader) << bootloader.error();
    EXPECT_EQ(bootloader->source_path, installed(segment("bootloader").default_path));
    EXPECT_TRUE(check_bundle().ready);
}

TEST_F(FirmwareBundle, ToolOverrideFirstThenTheInstalledTool) {
    const auto own_tool = root() / "bin" / "espflash";
    write_file(own_tool, "tool");
    set(espflash_override_variable, own_tool.string());
    EXPECT_EQ(find_espflash(), own_tool);

    set(espflash_override_variable, (root() / "nowhere" / "espflash").string());
    EXPECT_EQ(find_espflash(), installed(espflash_default_path));
}

// The tool is found by this platform's own program name: a Linux install carries no ".exe".
TEST_F(FirmwareBundle, TheToolIsFoundByThisPlatformsProgramName) {
    remove(espflash_default_path);
    remove("resources/tools/espflash.exe");
    put("resources/tools/espflash", "tool");
    EXPECT_EQ(find_espflash(), installed("resources/tools/espflash"));
    EXPECT_FALSE(check_bundle().espflash_missing);

    remove("resources/tools/espflash");
    put("resources/tools/espflash.exe", "tool");
    EXPECT_EQ(find_espflash(), std::nullopt) << "a Windows tool is no tool here";
}

TEST_F(FirmwareBundle, FilesAreLookedUpAgainAtEveryCall) {
    EXPECT_TRUE(is_available());
    remove(espflash_default_path);
    EXPECT_FALSE(is_available());
    put(espflash_default_path, "tool");
    EXPECT_TRUE(is_available());
}

TEST_F(FirmwareBundle, ReportJsonKeepsItsMemberOrder) {
    EXPECT_EQ(json::to_string(serialize_bundle_report(check_bundle())),
              R"({"ready":true,"missing":[],"espflashMissing":false})");
    remove(segment("bootloader").default_path);
    remove(espflash_default_path);
    EXPECT_EQ(json::to_string(serialize_bundle_report(check_bundle())),
              R"({"ready":false,"missing":["missing:bootloader"],"espflashMissing":true})");
}

TEST_F(FirmwareBundle, AnIncompleteReportIsLoggedOnce) {
    {
        const log::testing::CapturedLog captured;
        EXPECT_TRUE(bundle_report().ready);
        EXPECT_FALSE(captured.find_containing("firmware bundle incomplete"));
    }
    remove(segment("app").default_path);
    put(segment("otadata").default_path, "");
    remove(espflash_default_path);
    const log::testing::CapturedLog captured;
    EXPECT_FALSE(bundle_report().ready);
    const auto events = captured.find_all("firmware bundle incomplete: the flash button will be unavailable");
    ASSERT_EQ(events.size(), 1U) << log::testing::describe(captured.events());
    EXPECT_EQ(events[0].level, log::Level::Warn);
    EXPECT_EQ(events[0].target, "vokta_lib::firmware");
    EXPECT_EQ(events[0].field("missing"), "empty:otadata, missing:app");
    EXPECT_EQ(events[0].field("espflash_missing"), "true");
}

struct VersionCase {
    std::string name;
    std::string bytes;
    std::optional<std::string> version;
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }
};

class VersionText : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, ReadsOneVisibleToken) { EXPECT_EQ(parse_bundled_version(GetParam().bytes), GetParam().version); }

INSTANTIATE_TEST_SUITE_P(Texts, VersionText,
                         ::testing::Values(VersionCase{"Plain", "1.4.2", "1.4.2"},
                                           VersionCase{"MarkAndLineBreak",
                                                       "\xEF\xBB\xBF"
                                                       "1.4.2\r\n",
                                                       "1.4.2"},
                                           VersionCase{"SeveralMarks", "\xEF\xBB\xBF\xEF\xBB\xBF 1.4.2\t", "1.4.2"},
                                           VersionCase{"UnicodeSpaceTrimmed",
                                                       "\xC2\xA0"
                                                       "1.4.2\xE2\x80\x83",
                                                       "1.4.2"},
                                           VersionCase{"InnerSpace", "1.4.2 beta", std::nullopt},
                                           VersionCase{"ThirtyTwoCharacters", std::string(32, 'v'),
                                                       std::string(32, 'v')},
                                           VersionCase{"ThirtyThreeCharacters", std::string(33, 'v'), std::nullopt},
                                           VersionCase{"Empty", "", std::nullopt},
                                           VersionCase{"OnlyMarkAndSpace", "\xEF\xBB\xBF \n", std::nullopt},
                                           VersionCase{"MarkAfterSpaceStays",
                                                       " \xEF\xBB\xBF"
                                                       "1.4.2",
                                                       std::nullopt},
                                           VersionCase{"NonAscii", "1.4.2\xC3\xA9", std::nullopt},
                                           VersionCase{"ControlCharacter",
                                                       "1.4\x01"
                                                       "2",
                                                       std::nullopt},
                                           VersionCase{"NotUtf8", "1.4.2\xFF", std::nullopt}),
                         case_names::ByName{});

TEST_F(FirmwareBundle, VersionFileOverrideFirstThenTheInstalledFile) {
    EXPECT_EQ(bundled_version(), std::nullopt);
    put(version_default_path, "2.0.1\n");
    EXPECT_EQ(bundled_version(), "2.0.1");

    const auto own = root() / "own.version";
    write_file(own,
               "\xEF\xBB\xBF"
               "2.1.0-rc1\n");
    set(version_override_variable, own.string());
    EXPECT_EQ(bundled_version(), "2.1.0-rc1");

    // An override that names a bad file is still the file that is read.
    write_file(own, "2.1.0 rc1");
    EXPECT_EQ(bundled_version(), std::nullopt);
}

}  // namespace
}  // namespace vokta::firmware
