// The profile files and their two commands over a scratch application data folder: the round
// trip, names that could leave the folder, a missing file, links and the size limit.
#include "desktop/account/local_profiles/local_profiles.hpp"

#include <gtest/gtest.h>

#include "common/json/value.hpp"
#include "desktop/account/local_profiles/local_profile_commands.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "platform/atomic_file.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::local_profiles {
namespace {

namespace fs = std::filesystem;
using Answer = std::pair<bool, std::string>;

class LocalProfileCommands : public ::testing::Test {
protected:
    LocalProfileCommands() {
        app.state().manage(runtime);
        app.state().manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{folder.path()}));
    }
    ~LocalProfileCommands() override { runtime->stop(); }

    Answer call(std::string name, std::string_view args) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(local_profile_command_entries(), app, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    fs::path profiles() const { return folder_of(folder.path()); }

    vokta::testing::ScratchFolder folder;
    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
};

TEST_F(LocalProfileCommands, AWrittenProfileReadsBackAndAReplacementLeavesNoTemporaryBehind) {
    EXPECT_EQ(call("local_profile_read", R"({"args":{"file":"mine-1.json"}})"),
              (Answer{false, R"("local_profile_missing")"}));
    EXPECT_EQ(call("local_profile_write", R"({"args":{"file":"mine-1.json","text":"{\"scenes\":[]}"}})"),
              (Answer{true, "null"}));
    EXPECT_EQ(call("local_profile_write", R"({"args":{"file":"mine-1.json","text":"{\"name\":\"B\",\"scenes\":[]}"}})"),
              (Answer{true, "null"}));
    EXPECT_EQ(call("local_profile_read", R"({"args":{"file":"mine-1.json"}})"),
              (Answer{true, R"({"text":"{\"name\":\"B\",\"scenes\":[]}"})"}));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(profiles())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"mine-1.json"});
    EXPECT_EQ(fs::status(profiles()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(LocalProfileCommands, NamesThatAreNotPlainFileNamesOfTheFolderAreRefused) {
    for (const auto* name :
         {"../escape.json", "a/b.json", ".json", "x.txt", "a b.json", ".hidden.json", "", "mine.json/"}) {
        const std::string args = R"({"args":{"file":")" + std::string(name) + R"(","text":"{}"}})";
        EXPECT_EQ(call("local_profile_write", args), (Answer{false, R"("local_profile_bad_name")"})) << name;
        EXPECT_EQ(call("local_profile_read", args), (Answer{false, R"("local_profile_bad_name")"})) << name;
    }
    EXPECT_FALSE(fs::exists(folder.path() / "escape.json"));
    // Built by appending: GCC 12 at -O2 warns a concatenation here out of bounds.
    const auto json_name = [](std::size_t stem) { return std::string(stem, 'a').append(".json"); };
    EXPECT_TRUE(valid_file_name(json_name(kMaxNameLength - 5)));
    EXPECT_FALSE(valid_file_name(json_name(kMaxNameLength - 4)));
}

TEST_F(LocalProfileCommands, ALinkAtTheFolderOrTheFileIsRefusedAndNothingIsWrittenThroughIt) {
    const auto elsewhere = folder.path() / "elsewhere";
    fs::create_directories(elsewhere);
    vokta::testing::write_file(elsewhere / "target.json", "outside");
    fs::create_directories(profiles());
    fs::create_symlink(elsewhere / "target.json", profiles() / "linked.json");
    EXPECT_EQ(call("local_profile_read", R"({"args":{"file":"linked.json"}})"),
              (Answer{false, R"("local_profile_link_refused")"}));
    EXPECT_EQ(call("local_profile_write", R"({"args":{"file":"linked.json","text":"{}"}})"),
              (Answer{false, R"("local_profile_link_refused")"}));
    EXPECT_EQ(*platform::read_file(elsewhere / "target.json"), "outside");

    fs::remove_all(profiles());
    fs::create_directory_symlink(elsewhere, profiles());
    EXPECT_EQ(call("local_profile_write", R"({"args":{"file":"new.json","text":"{}"}})"),
              (Answer{false, R"("local_profile_link_refused")"}));
    EXPECT_EQ(call("local_profile_read", R"({"args":{"file":"target.json"}})"),
              (Answer{false, R"("local_profile_link_refused")"}));
    EXPECT_FALSE(fs::exists(elsewhere / "new.json"));
}

TEST_F(LocalProfileCommands, ATextAboveTheLimitIsNeitherWrittenNorRead) {
    const std::string big(kMaxProfileBytes + 1, ' ');
    EXPECT_EQ(write_profile(profiles(), "big.json", big), std::unexpected(std::string(kTooLarge)));
    EXPECT_FALSE(fs::exists(profiles() / "big.json"));
    vokta::testing::write_file(profiles() / "big.json", big);
    EXPECT_EQ(read_profile(profiles(), "big.json"), std::unexpected(std::string(kTooLarge)));
}

TEST_F(LocalProfileCommands, WithoutAnApplicationDataFolderBothFail) {
    commands::testing::FakeApp bare;
    bare.state().manage(runtime);
    auto recorded = commands::testing::recorded_call("local_profile_read",
                                                     *json::parse(R"({"args":{"file":"a.json"}})"));
    EXPECT_TRUE(commands::dispatch(local_profile_command_entries(), bare, std::move(recorded.call)));
    EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
    EXPECT_EQ(recorded.answer->value_or(Answer{}),
              (Answer{false, R"("app_data_unavailable: the application data folder is not known")"}));
}

}  // namespace
}  // namespace vokta::local_profiles
