// The shipped phone app version: what each resource file gives.
#include "desktop/cursor_link/bundled_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/scratch_folder.hpp"

namespace vokta::cursor_link {
namespace {

TEST(BundledAppVersion, TheFilesVersionNameTrimmedOrTheUnknownVersion) {
    const vokta::testing::ScratchFolder scratch;
    struct Case {
        const char* label;
        const char* document;
        const char* version;
    };
    const Case cases[] = {
        {"a version", R"({"versionName":"3.2.1","versionCode":321})", "3.2.1"},
        {"white space around it", "{\"versionName\":\" \\t3.2.1\\n\"}", "3.2.1"},
        {"blank", R"({"versionName":"  "})", "0.0.0"},
        {"empty", R"({"versionName":""})", "0.0.0"},
        {"not a string", R"({"versionName":321})", "0.0.0"},
        {"no such member", R"({"versionCode":321})", "0.0.0"},
        {"not an object", R"(["3.2.1"])", "0.0.0"},
        {"not JSON", "versionName=3.2.1", "0.0.0"},
        {"cut short", R"({"versionName":"3.2.1")", "0.0.0"},
        {"no bytes", "", "0.0.0"},
    };
    for (const auto& c : cases) {
        const auto file = scratch.path() / "bundled-app.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.document;
        EXPECT_EQ(read_bundled_app_version(file), c.version) << c.label;
    }
    EXPECT_EQ(read_bundled_app_version(std::nullopt), "0.0.0") << "no file found";
    EXPECT_EQ(read_bundled_app_version(scratch.path() / "missing.json"), "0.0.0") << "missing";
    EXPECT_EQ(read_bundled_app_version(scratch.path()), "0.0.0") << "a folder cannot be read";
}

}  // namespace
}  // namespace vokta::cursor_link
