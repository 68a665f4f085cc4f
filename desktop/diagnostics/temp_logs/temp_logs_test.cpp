// Statistics and clearing over a scratch application data folder: what is counted, which file
// of a folder is kept and emptied, what is deleted, and how failures are counted.
#include "desktop/diagnostics/temp_logs/temp_logs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/fault_injection.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::temp_logs {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

struct FileSpec {
    std::string path;  // under the application data folder
    std::size_t size;
    int age_seconds;  // older files have larger ages
};

class TempLogs : public ::testing::Test {
protected:
    fs::path put(const FileSpec& spec) {
        const fs::path path = folder.path() / spec.path;
        vokta::testing::write_file(path, std::string(spec.size, 'x'));
        fs::last_write_time(path, base_time - std::chrono::seconds(spec.age_seconds));
        return path;
    }

    // Every remaining file below the folder with its length.
    std::map<std::string, std::uintmax_t> remaining() const {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files[fs::relative(entry.path(), folder.path()).string()] = entry.file_size();
            }
        }
        return files;
    }

    std::uint64_t category_bytes(const TempLogStats& stats, std::string_view key) {
        for (const auto& category : stats.categories) {
            if (category.key == key) return category.bytes;
        }
        return 0;
    }

    vokta::testing::ScratchFolder folder;
    fs::file_time_type base_time = fs::file_time_type::clock::now();
};

TEST_F(TempLogs, WithoutFoldersEveryCategoryIsZeroAndAClearCountsNothing) {
    const TempLogStats stats = collect_stats(folder.path());
    EXPECT_EQ(stats.totalBytes, 0u);
    EXPECT_EQ(stats.fileCount, 0u);
    EXPECT_THAT(stats.categories,
                ElementsAre(TempLogCategoryStats{"appLogs", 0, 0}, TempLogCategoryStats{"ioTrace", 0, 0},
                            TempLogCategoryStats{"runtimePerf", 0, 0}, TempLogCategoryStats{"aimingDebug", 0, 0},
                            TempLogCategoryStats{"rawTests", 0, 0}, TempLogCategoryStats{"diagnostics", 0, 0}));
    const TempLogClearResult cleared = clear(folder.path());
    EXPECT_EQ(cleared.bytesReclaimed, 0u);
    EXPECT_EQ(cleared.filesCleared, 0u);
    EXPECT_EQ(cleared.filesRemoved, 0u);
    EXPECT_EQ(cleared.failedFiles, 0u);
}

TEST_F(TempLogs, StatisticsCountNonEmptyFilesOfTheCategoryExtensionsPerCategory) {
    put({"logs/vokta.2025-01-01.log", 5, 0});
    put({"logs/diag/run.jsonl", 7, 0});
    put({"logs/notes.md", 100, 0});
    put({"logs/empty.txt", 0, 0});
    put({"io-trace/TRACE.JSONL", 11, 0});
    put({"ruzadi-raw-test-logs/raw.jsonl", 13, 0});
    put({"diagnostics/export.json", 17, 0});
    put({"cursor-link-trust.json", 19, 0});
    const TempLogStats stats = collect_stats(folder.path());
    EXPECT_EQ(stats.totalBytes, 5u + 7u + 11u + 17u);
    EXPECT_EQ(stats.fileCount, 4u);
    EXPECT_THAT(stats.categories,
                ElementsAre(TempLogCategoryStats{"appLogs", 2, 12}, TempLogCategoryStats{"ioTrace", 1, 11},
                            TempLogCategoryStats{"runtimePerf", 0, 0}, TempLogCategoryStats{"aimingDebug", 0, 0},
                            TempLogCategoryStats{"rawTests", 0, 0}, TempLogCategoryStats{"diagnostics", 1, 17}));
}

struct ExtensionCase {
    std::string name;
    bool matches;
};

TEST(TempLogExtensions, TheTextAfterTheLastDotMatchesIgnoringAsciiCase) {
    constexpr std::string_view jsonl[] = {"jsonl"};
    const ExtensionCase cases[] = {
        {"trace.jsonl", true}, {"TRACE.JSONL", true},  {"a.b.jsonl", true}, {".jsonl", false},
        {"jsonl", false},      {"a.jsonl.bak", false}, {"a.", false},       {"\xff\xfe.jsonl", false},
    };
    for (const auto& [name, matches] : cases) {
        EXPECT_EQ(has_extension(fs::path("/x") / name, jsonl), matches) << name;
    }
}

struct ClearCase {
    std::string name;
    std::vector<FileSpec> files;
    std::map<std::string, std::uintmax_t> left;
    std::uint64_t files_cleared;
    std::uint64_t files_removed;
    std::uint64_t bytes_reclaimed;
};

TEST_F(TempLogs, AClearDeletesOldFilesAndEmptiesTheNewestOfEachFolderAndTheNewestAppLog) {
    const ClearCase cases[] = {
        {"one file is emptied in place", {{"io-trace/a.jsonl", 10, 0}}, {{"io-trace/a.jsonl", 0}}, 1, 0, 10},
        {"the two older of three are deleted",
         {{"runtime-perf/a.jsonl", 1, 30}, {"runtime-perf/b.jsonl", 2, 20}, {"runtime-perf/c.jsonl", 3, 10}},
         {{"runtime-perf/c.jsonl", 0}},
         3,
         2,
         6},
        {"equal times keep the name that sorts last",
         {{"aiming-debug/b.jsonl", 4, 5}, {"aiming-debug/a.jsonl", 4, 5}},
         {{"aiming-debug/b.jsonl", 0}},
         2,
         1,
         8},
        {"the newest app log is kept beside the newest file",
         {{"logs/vokta.2025-01-01.log", 5, 300}, {"logs/vokta.2025-01-02.log", 6, 200}, {"logs/notes.txt", 7, 100}},
         {{"logs/notes.txt", 0}, {"logs/vokta.2025-01-02.log", 0}},
         3,
         1,
         18},
        {"a subfolder keeps its own newest file",
         {{"logs/a.log", 2, 10}, {"logs/diag/old.jsonl", 3, 50}, {"logs/diag/new.jsonl", 4, 40}},
         {{"logs/a.log", 0}, {"logs/diag/new.jsonl", 0}},
         3,
         1,
         9},
        {"an empty newest file is left, an empty older one deleted uncleared",
         {{"diagnostics/old.json", 0, 50}, {"diagnostics/mid.json", 3, 40}, {"diagnostics/new.json", 0, 10}},
         {{"diagnostics/new.json", 0}},
         1,
         2,
         3},
        {"other files stay untouched",
         {{"logs/notes.md", 9, 0}, {"cursor-link-trust.json", 9, 0}, {"io-trace/t.jsonl", 1, 0}},
         {{"logs/notes.md", 9}, {"cursor-link-trust.json", 9}, {"io-trace/t.jsonl", 0}},
         1,
         0,
         1},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        fs::remove_all(folder.path());
        fs::create_directories(folder.path());
        for (const auto& file : test_case.files) put(file);
        const TempLogClearResult cleared = clear(folder.path());
        EXPECT_EQ(remaining(), test_case.left);
        EXPECT_EQ(cleared.filesCleared, test_case.files_cleared);
        EXPECT_EQ(cleared.filesRemoved, test_case.files_removed);
        EXPECT_EQ(cleared.bytesReclaimed, test_case.bytes_reclaimed);
        EXPECT_EQ(cleared.failedFiles, 0u);
        EXPECT_EQ(cleared.stats.totalBytes, 0u);
    }
}

TEST_F(TempLogs, LinksAreNeitherFollowedNorCountedNorDeleted) {
    const fs::path outside_file = put({"outside/big.jsonl", 50, 100});
    put({"outside/folder/inner.jsonl", 60, 100});
    put({"io-trace/own.jsonl", 4, 0});
    fs::create_symlink(outside_file, folder.path() / "io-trace" / "link.jsonl");
    fs::create_directory_symlink(folder.path() / "outside" / "folder", folder.path() / "io-trace" / "linked");

    const TempLogStats stats = collect_stats(folder.path());
    EXPECT_EQ(category_bytes(stats, "ioTrace"), 4u);
    const TempLogClearResult cleared = clear(folder.path());
    EXPECT_EQ(cleared.filesCleared, 1u);
    EXPECT_EQ(cleared.filesRemoved, 0u);
    EXPECT_TRUE(fs::is_symlink(folder.path() / "io-trace" / "link.jsonl"));
    EXPECT_EQ(fs::file_size(outside_file), 50u);
    EXPECT_EQ(fs::file_size(folder.path() / "outside" / "folder" / "inner.jsonl"), 60u);
}

TEST_F(TempLogs, ACategoryFolderThatIsALinkIsNotWalked) {
    put({"elsewhere/old.jsonl", 30, 20});
    put({"elsewhere/new.jsonl", 40, 10});
    fs::create_directory_symlink(folder.path() / "elsewhere", folder.path() / "io-trace");

    EXPECT_EQ(category_bytes(collect_stats(folder.path()), "ioTrace"), 0u);
    const TempLogClearResult cleared = clear(folder.path());
    EXPECT_EQ(cleared.filesCleared + cleared.filesRemoved + cleared.failedFiles, 0u);
    EXPECT_EQ(remaining(),
              (std::map<std::string, std::uintmax_t>{{"elsewhere/new.jsonl", 40}, {"elsewhere/old.jsonl", 30}}));
}

TEST_F(TempLogs, AFailedDeleteOrEmptyingIsCountedAndTheClearGoesOn) {
    put({"io-trace/old.jsonl", 5, 20});
    put({"io-trace/new.jsonl", 6, 10});
    put({"runtime-perf/only.jsonl", 7, 10});
    {
        const platform::ScopedFault refused(platform::FaultOp::FileRemove, EBUSY);
        const TempLogClearResult cleared = clear(folder.path());
        EXPECT_EQ(cleared.failedFiles, 1u);
        EXPECT_EQ(cleared.filesRemoved, 0u);
        EXPECT_EQ(cleared.filesCleared, 2u);
        EXPECT_EQ(cleared.bytesReclaimed, 13u);
        EXPECT_EQ(cleared.stats.totalBytes, 5u);
    }
    put({"runtime-perf/only.jsonl", 7, 10});
    const platform::ScopedFault refused(platform::FaultOp::FileTruncate, EACCES);
    const TempLogClearResult cleared = clear(folder.path());
    EXPECT_EQ(cleared.failedFiles, 1u);
    EXPECT_EQ(cleared.filesRemoved, 1u);
    EXPECT_EQ(remaining(),
              (std::map<std::string, std::uintmax_t>{{"io-trace/new.jsonl", 0}, {"runtime-perf/only.jsonl", 7}}));
}

}  // namespace
}  // namespace vokta::temp_logs
