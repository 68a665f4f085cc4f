#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "platform/environment.hpp"
#include "platform/fault_injection.hpp"
#include "testing/case_names.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;
using Folder = std::optional<fs::path>;

struct FolderCase {
    std::string name;
    MapEnvironment environment;
    Folder roaming;
    Folder local;
    Folder state;  // program_data() when /var/lib is not writable
    Folder temp;
    Folder cache;
    friend void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }
};

class KnownFoldersTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFoldersTest, FollowTheXdgRules) {
    const ScopedEnvironment scope(std::make_shared<MapEnvironment>(GetParam().environment));
    const ScopedFault var_lib_not_writable(FaultOp::FolderAccessProbe, EACCES);
    EXPECT_EQ(roaming_app_data(), GetParam().roaming);
    EXPECT_EQ(local_app_data(), GetParam().local);
    EXPECT_EQ(program_data(), GetParam().state);
    EXPECT_EQ(temp(), GetParam().temp);
    EXPECT_EQ(user_cache(), GetParam().cache);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, KnownFoldersTest,
    ::testing::Values(FolderCase{"XdgSet",
                                 {{"HOME", "/home/u"},
                                  {"XDG_CONFIG_HOME", "/x/config"},
                                  {"XDG_DATA_HOME", "/x/data"},
                                  {"XDG_STATE_HOME", "/x/state"},
                                  {"XDG_CACHE_HOME", "/x/cache"},
                                  {"TMPDIR", "/x/tmp"}},
                                 "/x/config",
                                 "/x/data",
                                 "/x/state",
                                 "/x/tmp",
                                 "/x/cache"},
                      FolderCase{"OnlyHome",
                                 {{"HOME", "/home/u"}},
                                 "/home/u/.config",
                                 "/home/u/.local/share",
                                 "/home/u/.local/state",
                                 "/tmp",
                                 "/home/u/.cache"},
                      FolderCase{"RelativeAndEmptyXdgIgnored",
                                 {{"HOME", "/home/u"},
                                  {"XDG_CONFIG_HOME", "relative/config"},
                                  {"XDG_DATA_HOME", ""},
                                  {"XDG_STATE_HOME", "./state"},
                                  {"XDG_CACHE_HOME", "cache"},
                                  {"TMPDIR", ""}},
                                 "/home/u/.config",
                                 "/home/u/.local/share",
                                 "/home/u/.local/state",
                                 "/tmp",
                                 "/home/u/.cache"},
                      FolderCase{"Nothing", {}, std::nullopt, std::nullopt, std::nullopt, "/tmp", std::nullopt},
                      FolderCase{
                          "EmptyHome", {{"HOME", ""}}, std::nullopt, std::nullopt, std::nullopt, "/tmp", std::nullopt}),
    case_names::by_name);

TEST(ProgramData, PrefersVarLibWhenWritable) {
    const ScopedEnvironment scope(std::make_shared<MapEnvironment>(MapEnvironment{{"XDG_STATE_HOME", "/x/state"}}));
    const bool writable = ::access("/var/lib", W_OK | X_OK) == 0;
    EXPECT_EQ(program_data(), writable ? Folder("/var/lib") : Folder("/x/state"));
}

TEST(Resources, OverrideWinsElseShareBesideTheProgram) {
    {
        const ScopedEnvironment scope(
            std::make_shared<MapEnvironment>(MapEnvironment{{"VOKTA_RESOURCE_DIR", "/src/vokta/resources"}}));
        EXPECT_EQ(resources(), fs::path("/src/vokta/resources"));
    }
    const ScopedEnvironment scope(std::make_shared<MapEnvironment>(MapEnvironment{{"VOKTA_RESOURCE_DIR", ""}}));
    const auto exe = current_exe();
    ASSERT_TRUE(exe) << exe.error().text;
    EXPECT_EQ(resources(), exe->parent_path().parent_path() / "share" / "vokta");
}

TEST(CurrentExe, IsThisTestProgram) {
    const auto exe = current_exe();
    ASSERT_TRUE(exe) << exe.error().text;
    EXPECT_TRUE(exe->is_absolute());
    EXPECT_EQ(exe->filename(), "platform_test");
    EXPECT_TRUE(fs::equivalent(*exe, "/proc/self/exe"));
}

}  // namespace
}  // namespace vokta::platform
