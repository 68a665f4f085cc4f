#include "platform/installed_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/scratch_folder.hpp"
#include "testing/case_names.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRelative = "resources/tools/tool.bin";
constexpr std::string_view kOverride = "VOKTA_TEST_TOOL_PATH";

// The places a file can sit, relative to the test's folder: the override's file, the resource
// folder, the program's folder and that folder's parent.
enum class Place { Override, Resources, ExeFolder, ExeParent };

fs::path place_path(const fs::path& root, Place place) {
    switch (place) {
        case Place::Override: return root / "elsewhere" / "tool.bin";
        case Place::Resources: return root / "share" / kRelative;
        case Place::ExeFolder: return root / "app" / "bin" / kRelative;
        case Place::ExeParent: return root / "app" / kRelative;
    }
    return {};
}

void write_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

struct LookupCase {
    std::string name;
    std::vector<Place> files;    // regular files put in place
    std::vector<Place> folders;  // folders of the file's name put in place
    bool override_set = true;
    std::optional<Place> found;
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }
};

class InstalledFileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(InstalledFileLookup, TakesTheFirstUsableCandidate) {
    const linux_backend::ScratchFolder scratch;
    const auto& root = scratch.path();
    for (const auto place : GetParam().files) write_file(place_path(root, place));
    for (const auto place : GetParam().folders) fs::create_directories(place_path(root, place));

    MapEnvironment environment;
    if (GetParam().override_set) {
        environment.set(std::string(kOverride), "  " + place_path(root, Place::Override).string() + "\n");
    }
    const InstallLocations locations{.resource_folder = root / "share", .exe_folder = root / "app" / "bin"};

    const auto found = find_installed_file(kOverride, kRelative, names_regular_file, environment, locations);
    if (GetParam().found) {
        EXPECT_EQ(found, place_path(root, *GetParam().found));
    } else {
        EXPECT_EQ(found, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, InstalledFileLookup,
    ::testing::Values(
        LookupCase{"OverrideFirst", {Place::Override, Place::Resources, Place::ExeFolder}, {}, true, Place::Override},
        LookupCase{"OverrideUnset", {Place::Override, Place::Resources}, {}, false, Place::Resources},
        LookupCase{"OverrideNamesNothing", {Place::Resources, Place::ExeFolder}, {}, true, Place::Resources},
        LookupCase{"OverrideNamesAFolder", {Place::ExeFolder}, {Place::Override}, true, Place::ExeFolder},
        LookupCase{"ResourcesBeforeExeFolder", {Place::Resources, Place::ExeFolder}, {}, true, Place::Resources},
        LookupCase{"FolderInResourcesSkipped", {Place::ExeFolder}, {Place::Resources}, true, Place::ExeFolder},
        LookupCase{"ExeFolderLast", {Place::ExeFolder, Place::ExeParent}, {}, true, Place::ExeFolder},
        LookupCase{"AncestorNeverSearched", {Place::ExeParent}, {}, true, std::nullopt},
        LookupCase{"NothingAnywhere", {}, {}, true, std::nullopt}),
    case_names::ByName{});

TEST(InstalledFileLookup, UnknownFoldersAndUnusableOverridesAreSkipped) {
    const InstallLocations nowhere{};
    const auto candidates = [&](MapEnvironment environment) {
        return installed_file_candidates(kOverride, kRelative, environment, nowhere);
    };
    EXPECT_TRUE(candidates({}).empty());
    EXPECT_TRUE(candidates({{std::string(kOverride), " \t\n"}}).empty());
    EXPECT_TRUE(candidates({{std::string(kOverride), "/opt/\xff/tool"}}).empty());
    EXPECT_EQ(candidates({{std::string(kOverride), " /opt/x tool \n"}}), std::vector<fs::path>{"/opt/x tool"});

    // Without an override variable the override is not consulted, whatever the environment holds.
    MapEnvironment environment{{std::string(kOverride), "/opt/tool"}};
    const InstallLocations both{.resource_folder = "/res", .exe_folder = "/app/bin"};
    EXPECT_EQ(installed_file_candidates(std::nullopt, kRelative, environment, both),
              (std::vector<fs::path>{fs::path("/res") / kRelative, fs::path("/app/bin") / kRelative}));
}

TEST(InstalledFileLookup, RegularFileFollowsLinks) {
    const linux_backend::ScratchFolder scratch;
    const auto file = scratch.path() / "file";
    write_file(file);
    fs::create_symlink(file, scratch.path() / "link");
    fs::create_symlink(scratch.path() / "gone", scratch.path() / "dangling");
    EXPECT_TRUE(names_regular_file(file));
    EXPECT_TRUE(names_regular_file(scratch.path() / "link"));
    EXPECT_FALSE(names_regular_file(scratch.path() / "dangling"));
    EXPECT_FALSE(names_regular_file(scratch.path()));
    EXPECT_FALSE(names_regular_file(scratch.path() / "missing"));
}

}  // namespace
}  // namespace vokta::platform
