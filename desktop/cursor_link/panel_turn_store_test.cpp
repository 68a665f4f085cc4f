// The panel-turn store: its key, the file's form and read rules, record, get and forget, and
// that concurrent changes all survive.
#include "desktop/cursor_link/panel_turn_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/cursor_link/files_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::cursor_link::panel_turn {
namespace {

json::Value doc(std::string_view text) { return json::parse(text).value(); }

class PanelTurnStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return *files.files.app_data_dir / kPanelTurnFile; }
    std::string file_text() const { return platform::read_file(file()).value_or("<absent>"); }
    void put_file(std::string_view text) const { vokta::testing::write_file(file(), text); }

    testing::TestFiles files;
};

TEST(PanelTurnKey, ComesFromATrimmedModelAndWholePositiveSizes) {
    struct Case {
        std::string document;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        {R"({"deviceModel":"  ABC-1 ","nativeWidth":2400,"nativeHeight":1080})", "ABC-1|1080x2400"},
        {R"({"deviceModel":"ABC-1","nativeWidth":1600,"nativeHeight":2560})", "ABC-1|1600x2560"},
        {R"({"deviceModel":"ABC-1","nativeWidth":1080.0,"nativeHeight":2400})", std::nullopt},
        {R"({"deviceModel":"   ","nativeWidth":1080,"nativeHeight":2400})", std::nullopt},
        {R"({"deviceModel":7,"nativeWidth":1080,"nativeHeight":2400})", std::nullopt},
        {R"({"deviceModel":"ABC-1","nativeWidth":0,"nativeHeight":2400})", std::nullopt},
        {R"({"deviceModel":"ABC-1","nativeWidth":-1080,"nativeHeight":2400})", std::nullopt},
        {R"({"deviceModel":"ABC-1","nativeWidth":10000000000000000000,"nativeHeight":2400})", std::nullopt},
        {R"({"nativeWidth":1080,"nativeHeight":2400})", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(store_key(doc(c.document)), c.key) << c.document;
}

TEST_F(PanelTurnStoreTest, ARecordedTurnIsFoundByTheWebAppsArgumentsAndWrittenInTheFilesForm) {
    record(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})"), 90, "sweep-1");
    const auto got = get(files.files, " ABC-1  ", 2400, 1080);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->turn, 90);
    EXPECT_EQ(got->session_id, "sweep-1");
    ASSERT_TRUE(got->measured_at.ends_with("Z")) << got->measured_at;
    EXPECT_EQ(file_text(),
              "{\n  \"version\": 1,\n  \"entries\": {\n    \"ABC-1|1080x2400\": {\n      \"turn\": 90,\n"
              "      \"sessionId\": \"sweep-1\",\n      \"measuredAt\": \"" +
                  got->measured_at + "\"\n    }\n  }\n}");
    EXPECT_FALSE(get(files.files, "ABC-1", 0, 1080));
    EXPECT_TRUE(lookup(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":2400,"nativeHeight":1080})")).found);
    EXPECT_FALSE(lookup(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080.0,"nativeHeight":2400})")).found);
}

TEST_F(PanelTurnStoreTest, ForgetWritesTheFileEvenWhenNothingWasThere) {
    EXPECT_EQ(forget(files.files, "ABC-1", 1080, 2400), std::nullopt);
    EXPECT_EQ(file_text(), "{\n  \"version\": 1,\n  \"entries\": {}\n}");
    record(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})"), 180, "s");
    EXPECT_EQ(forget(files.files, "ABC-1 ", 2400, 1080), std::nullopt);
    EXPECT_FALSE(get(files.files, "ABC-1", 1080, 2400));
}

TEST_F(PanelTurnStoreTest, TurnsOutsideTheQuarterTurnsAndKeylessDocumentsChangeNothing) {
    const log::testing::CapturedLog captured;
    record(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})"), 45, "s");
    record(files.files, doc(R"({"deviceModel":"  ","nativeWidth":1080,"nativeHeight":2400})"), 90, "s");
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(captured.events().empty()) << log::testing::describe(captured.events());
}

TEST_F(PanelTurnStoreTest, WithoutAnApplicationFolderNothingIsFoundAndForgetFails) {
    AppFiles none = files.files;
    none.app_data_dir.reset();
    EXPECT_EQ(forget(none, "ABC-1", 1080, 2400), std::optional<std::string>("panel_turn_no_app_data_dir"));
    EXPECT_FALSE(get(none, "ABC-1", 1080, 2400));
    EXPECT_FALSE(lookup(none, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})")).found);
}

TEST_F(PanelTurnStoreTest, FilesAreReadByTheStoresRules) {
    struct Case {
        std::string name;
        std::string text;
        std::uint32_t version;
        std::size_t entries;
    };
    const std::vector<Case> cases = {
        {"any version", R"({"version":"new","entries":{"a|1x2":{"turn":90}}})", 0, 1},
        {"unknown keys", R"({"version":3,"extra":1,"entries":{"a|1x2":{"turn":90,"why":"x"}}})", 3, 1},
        {"no members", "{}", 0, 0},
        {"a repeated entry keeps its last record", R"({"entries":{"a|1x2":{"turn":90},"a|1x2":{"turn":180}}})", 0, 1},
        {"a field given twice", R"({"entries":{"a|1x2":{"turn":90,"turn":180}}})", 0, 0},
        {"entries given twice", R"({"entries":{},"entries":{}})", 0, 0},
        {"a record without turn", R"({"version":1,"entries":{"a|1x2":{"sessionId":"s"}}})", 0, 0},
        {"a turn out of range", R"({"version":1,"entries":{"a|1x2":{"turn":65536}}})", 0, 0},
        {"text after the object", R"({"version":1,"entries":{}} x)", 0, 0},
        {"white space after the object", "{\"version\":1,\"entries\":{}}\n ", 1, 0},
        {"not JSON", "{", 0, 0},
    };
    for (const auto& c : cases) {
        put_file(c.text);
        const PanelTurnStore store = load(*files.files.app_data_dir);
        EXPECT_EQ(store.version, c.version) << c.name;
        EXPECT_EQ(store.entries.size(), c.entries) << c.name;
    }
    const PanelTurnStore last = [&] {
        put_file(R"({"entries":{"a|1x2":{"turn":90},"a|1x2":{"turn":180}}})");
        return load(*files.files.app_data_dir);
    }();
    EXPECT_EQ(last.entries.at("a|1x2").turn, 180);
}

TEST_F(PanelTurnStoreTest, ADamagedFileIsReplacedByTheNextRecord) {
    put_file(R"({"version":1,"entries":{"OLD|1x2":{"sessionId":"s"}}})");
    record(files.files, doc(R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400})"), 270, "s2");
    const PanelTurnStore store = load(*files.files.app_data_dir);
    EXPECT_EQ(store.version, 1U);
    ASSERT_EQ(store.entries.size(), 1U);
    EXPECT_EQ(store.entries.begin()->first, "ABC-1|1080x2400");
}

TEST_F(PanelTurnStoreTest, AFolderThatCannotBeMadeIsReported) {
    vokta::testing::write_file(files.scratch.path() / "plain", "x");
    const auto failed = save(files.scratch.path() / "plain" / "below", PanelTurnStore{}, platform::system_random());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->starts_with("panel_turn_dir: ")) << *failed;
}

TEST_F(PanelTurnStoreTest, ConcurrentRecordsAndForgetsAllSurvive) {
    for (int i = 0; i < 20; ++i) {
        record(files.files, doc(R"({"deviceModel":"F)" + std::to_string(i) + R"(","nativeWidth":1,"nativeHeight":2})"),
               0, "s");
    }
    std::thread recorder([&] {
        for (int i = 0; i < 20; ++i) {
            record(files.files,
                   doc(R"({"deviceModel":"K)" + std::to_string(i) + R"(","nativeWidth":1,"nativeHeight":2})"), 90, "s");
        }
    });
    std::thread forgetter([&] {
        for (int i = 0; i < 20; ++i) EXPECT_EQ(forget(files.files, "F" + std::to_string(i), 1, 2), std::nullopt);
    });
    recorder.join();
    forgetter.join();
    const PanelTurnStore store = load(*files.files.app_data_dir);
    EXPECT_EQ(store.entries.size(), 20U);
    for (const auto& [key, entry] : store.entries) EXPECT_EQ(key.front(), 'K') << key;
}

}  // namespace
}  // namespace vokta::cursor_link::panel_turn
