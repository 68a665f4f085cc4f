#include "desktop/drivers/journal/driver_journal.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "common/log/testing.hpp"
#include "desktop/drivers/journal/testing/journal_entries.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::journal {
namespace {

namespace fs = std::filesystem;
using testing::minimal_entry;
using testing::read_text;
using vokta::testing::write_file;

std::string line_of(const DriverJournalEntry& entry) { return *encode_journal_line(entry); }

std::vector<std::string> ids(const std::vector<DriverJournalEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.event_id);
    return out;
}

class DriverJournalFile : public ::testing::Test {
protected:
    vokta::testing::ScratchFolder scratch;
    fs::path dir = scratch.path() / "app" / "diagnostics";
    std::shared_ptr<DriverJournal> journal = init_journal(dir, std::nullopt);
};

TEST_F(DriverJournalFile, WithoutAFileReadsEmptyAndTheFolderWaitsForTheFirstAppend) {
    EXPECT_TRUE(read_journal(*journal, 100).empty());
    EXPECT_FALSE(fs::exists(dir));
    append_journal_entry(*journal, minimal_entry(1));
    EXPECT_EQ(read_text(journal->file), line_of(minimal_entry(1)) + "\n");
    EXPECT_EQ(journal->file, dir / "driver-events.jsonl");
}

TEST_F(DriverJournalFile, FileOrderDecidesNotTheTimestamps) {
    const auto a = minimal_entry(1, testing::fixed_instant(std::chrono::hours(5)));
    const auto b = minimal_entry(2, testing::fixed_instant());
    append_journal_entry(*journal, a);
    append_journal_entry(*journal, b);
    EXPECT_EQ(read_journal(*journal, 100), (std::vector{b, a}));
}

TEST_F(DriverJournalFile, LimitIsClampedToOneToFiveHundred) {
    for (unsigned long n = 0; n < 600; ++n) append_journal_entry(*journal, minimal_entry(n));
    struct Case {
        std::uint64_t limit;
        std::size_t count;
    };
    for (const auto& c : {Case{1000, 500}, Case{0, 1}, Case{100, 100}, Case{500, 500}, Case{1, 1}}) {
        const auto read = read_journal(*journal, c.limit);
        ASSERT_EQ(read.size(), c.count) << c.limit;
        EXPECT_EQ(read.front().event_id, testing::numbered_uuid(599)) << c.limit;
        EXPECT_EQ(read.back().event_id, testing::numbered_uuid(600 - c.count)) << c.limit;
    }
}

TEST_F(DriverJournalFile, SkipsUnreadableLinesAndKeepsTheirNeighbours) {
    const std::string good[] = {line_of(minimal_entry(1)), line_of(testing::full_entry()), line_of(minimal_entry(3)),
                                line_of(minimal_entry(4))};
    std::string unknown_event = line_of(minimal_entry(5));
    unknown_event.replace(unknown_event.find("package_verify"), 14, "driver_delete");
    std::string without_at = line_of(minimal_entry(6));
    const auto at_start = without_at.find(R"(,"at")");
    without_at.erase(at_start, without_at.find(R"(,"event")") - at_start);
    std::string repeated = line_of(minimal_entry(7));
    repeated.insert(repeated.size() - 1, R"(,"outcome":"fail")");
    const std::string cut_off = line_of(minimal_entry(8)).substr(0, 70);
    write_file(journal->file, good[0] + "\n" + good[1] + "\r\n" + "\n" + "  \t \r\n" + unknown_event + "\n" +
                                  without_at + "\n" + repeated + "\n" + cut_off + "\n" + good[2] + "\r\n" + good[3]);
    EXPECT_THAT(ids(read_journal(*journal, 100)),
                ::testing::ElementsAre(testing::numbered_uuid(4), testing::numbered_uuid(3),
                                       testing::full_entry().event_id, testing::numbered_uuid(1)));
    EXPECT_EQ(read_journal(*journal, 2).size(), 2u);
}

TEST_F(DriverJournalFile, AFileThatIsNotUtf8IsAnEmptyJournal) {
    write_file(journal->file, line_of(minimal_entry(1)) + "\n\xFF\n" + line_of(minimal_entry(2)) + "\n");
    EXPECT_TRUE(read_journal(*journal, 100).empty());
}

TEST_F(DriverJournalFile, ALargeFileIsCheckedWholeAndReadFromItsEnd) {
    // The file is read in pieces of 256 KiB: here a two-byte character straddles the first
    // piece's end, and lines straddle the pieces read from the end.
    const std::string filler(256 * 1024 - 1, 'x');
    std::string lines;
    auto entry = testing::full_entry();
    for (unsigned long n = 0; n < 2000; ++n) {
        entry.event_id = testing::numbered_uuid(n);
        lines += line_of(entry) + "\n";
    }
    struct Case {
        const char* name;
        std::string first_line;
        std::size_t count;
    };
    const Case cases[] = {
        {"whole character across the piece", filler + "\xC3\xA9\n", 500},
        {"cut character across the piece", filler + "\xC3x\n", 0},
    };
    for (const auto& c : cases) {
        write_file(journal->file, c.first_line + lines);
        const auto read = read_journal(*journal, 1000);
        ASSERT_EQ(read.size(), c.count) << c.name;
        if (c.count == 0) continue;
        EXPECT_EQ(read.front().event_id, testing::numbered_uuid(1999)) << c.name;
        EXPECT_EQ(read.back().event_id, testing::numbered_uuid(1500)) << c.name;
        EXPECT_EQ(read.back().instance_id, testing::full_entry().instance_id) << c.name;
    }
}

TEST_F(DriverJournalFile, AFailedAppendIsLoggedAndLosesOnlyItsEntry) {
    struct Case {
        const char* name;
        std::function<void()> block;  // makes the next append fail
        std::function<void()> unblock;
        DriverJournalEntry entry;
        std::string warning;
    };
    auto bad_text = minimal_entry(9);
    bad_text.hardware_id = "USB\\VID_\xC0";
    const Case cases[] = {
        {"a file where the folder goes", [&] { write_file(dir, "in the way"); }, [&] { fs::remove(dir); },
         minimal_entry(9), "journal dir create failed: "},
        {"a folder where the file goes", [&] { fs::create_directories(journal->file); },
         [&] { fs::remove(journal->file); }, minimal_entry(9), "journal open failed: "},
        {"text that is not UTF-8", [] {}, [] {}, bad_text, "journal encode failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir.parent_path());
        c.block();
        log::testing::CapturedLog captured;
        append_journal_entry(*journal, c.entry);
        const auto warning = captured.find_containing(c.warning);
        ASSERT_TRUE(warning) << log::testing::describe(captured.events());
        EXPECT_EQ(warning->level, log::Level::Warn);
        EXPECT_EQ(warning->target, "vokta_lib::diagnostics");
        EXPECT_TRUE(warning->message.starts_with(c.warning));
        EXPECT_GT(warning->message.size(), c.warning.size());
        c.unblock();
        append_journal_entry(*journal, minimal_entry(10));
        EXPECT_EQ(ids(read_journal(*journal, 100)), (std::vector{testing::numbered_uuid(10)}));
    }
}

TEST_F(DriverJournalFile, EightThreadsAppendWholeLines) {
    constexpr unsigned long kThreads = 8;
    constexpr unsigned long kEach = 500;
    {
        std::vector<std::jthread> writers;
        for (unsigned long t = 0; t < kThreads; ++t) {
            writers.emplace_back([this, t] {
                for (unsigned long i = 0; i < kEach; ++i) {
                    auto entry = testing::full_entry();
                    entry.event_id = testing::numbered_uuid(t * kEach + i);
                    append_journal_entry(*journal, entry);
                }
            });
        }
    }
    std::istringstream lines(read_text(journal->file));
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        const auto entry = decode_journal_line(line);
        ASSERT_TRUE(entry) << line;
        seen.insert(entry->event_id);
    }
    EXPECT_EQ(seen.size(), kThreads * kEach);
}

class LegacyJournalCopy : public ::testing::Test {
protected:
    vokta::testing::ScratchFolder scratch;
    fs::path legacy = scratch.path() / "local" / "Vokta" / "diagnostics";
    fs::path dir = scratch.path() / "roaming" / "com.merzo.vokta" / "diagnostics";
};

TEST_F(LegacyJournalCopy, CopiesOnlyTheJournalAndExportsTheFolderLacks) {
    write_file(legacy / "driver-events.jsonl", "old journal\n");
    write_file(legacy / "export-1700000000.json", "old export");
    write_file(legacy / "export-1700000001.json", "older export");
    write_file(legacy / "notes.txt", "notes");
    write_file(dir / "export-1700000000.json", "kept export");

    const auto journal = init_journal(dir, legacy);

    EXPECT_EQ(journal->dir, dir);
    EXPECT_EQ(read_text(dir / "driver-events.jsonl"), "old journal\n");
    EXPECT_EQ(read_text(dir / "export-1700000000.json"), "kept export");
    EXPECT_EQ(read_text(dir / "export-1700000001.json"), "older export");
    EXPECT_FALSE(fs::exists(dir / "notes.txt"));
    for (const char* name : {"driver-events.jsonl", "export-1700000000.json", "export-1700000001.json", "notes.txt"}) {
        EXPECT_TRUE(fs::exists(legacy / name)) << name;
    }
    // A second start copies nothing over what is there now.
    write_file(legacy / "driver-events.jsonl", "changed old journal\n");
    (void)init_journal(dir, legacy);
    EXPECT_EQ(read_text(dir / "driver-events.jsonl"), "old journal\n");
}

// Anybody may have made the old folder in the shared temporary folder: one that others may write
// into, or whose parent they may, is never read, nor one that is a link.
TEST_F(LegacyJournalCopy, AFolderOthersMayChangeIsNotCopied) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make_it_shared;
    };
    const Case cases[] = {
        {"the folder is writable by all", [](const fs::path& folder) { fs::permissions(folder, fs::perms::all); }},
        {"its parent is writable by all",
         [](const fs::path& folder) { fs::permissions(folder.parent_path(), fs::perms::all); }},
        {"the folder is a link",
         [](const fs::path& folder) {
             const fs::path elsewhere = folder.parent_path() / "elsewhere";
             fs::rename(folder, elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         }},
    };
    for (const auto& c : cases) {
        const vokta::testing::ScratchFolder root;
        const fs::path old_folder = root.path() / "tmp" / "Vokta" / "diagnostics";
        const fs::path journal_folder = root.path() / "journal";
        write_file(old_folder / "driver-events.jsonl", "planted journal\n");
        fs::permissions(old_folder.parent_path(), fs::perms::owner_all);
        fs::permissions(old_folder, fs::perms::owner_all);
        c.make_it_shared(old_folder);

        (void)init_journal(journal_folder, old_folder);

        EXPECT_FALSE(fs::exists(journal_folder / "driver-events.jsonl")) << c.name;
    }
}

TEST_F(LegacyJournalCopy, TheSameFolderOrNoLegacyFolderChangesNothing) {
    write_file(dir / "driver-events.jsonl", "journal\n");
    (void)init_journal(dir, dir);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(read_text(dir / "driver-events.jsonl"), "journal\n");

    const fs::path fresh = scratch.path() / "fresh" / "diagnostics";
    (void)init_journal(fresh, scratch.path() / "missing");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(LegacyJournalFolder, IsVoktaDiagnosticsUnderTheFirstKnownFolder) {
    struct Case {
        const char* name;
        platform::MapEnvironment environment;
        fs::path folder;
    };
    const Case cases[] = {
        {"local data",
         {{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/config"}, {"TMPDIR", "/scratch"}},
         "/data/Vokta/diagnostics"},
        {"roaming data", {{"XDG_CONFIG_HOME", "/config"}, {"TMPDIR", "/scratch"}}, "/config/Vokta/diagnostics"},
        {"temporary folder", {{"TMPDIR", "/scratch"}}, "/scratch/Vokta/diagnostics"},
    };
    for (const auto& c : cases) {
        const platform::ScopedEnvironment scope(std::make_shared<platform::MapEnvironment>(c.environment));
        EXPECT_EQ(legacy_journal_folder(), c.folder) << c.name;
    }
}

}  // namespace
}  // namespace vokta::journal
