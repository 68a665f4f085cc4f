#include "common/log/rolling_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "common/log/test_clock.hpp"
#include "testing/case_names.hpp"

namespace vokta::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using test::at;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder per test, removed afterwards, and a clock the test moves by hand.
class RollingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        const fs::path wanted = fs::temp_directory_path() /
                                ("vokta_log_test_" + std::to_string(random()) + std::to_string(random()));
        // Made here and nowhere else: a folder of that name that was there already fails the test
        // and is left alone.
        ASSERT_TRUE(fs::create_directory(wanted)) << wanted;
        fs::permissions(wanted, fs::perms::owner_all);
        dir_ = wanted;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    std::unique_ptr<RollingFileWriter> create(const fs::path& folder) {
        auto writer = RollingFileWriter::create(folder, "vokta", "log", kRetainedLogFiles, clock_.clock());
        EXPECT_TRUE(writer.has_value()) << writer.error();
        return writer ? std::move(*writer) : nullptr;
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    fs::path dir_;
    test::FakeClock clock_{at(2026y / December / 15, 12h)};
};

TEST(DailyFileName, JoinsPrefixDateAndSuffix) {
    EXPECT_EQ(daily_file_name("vokta", "log", 2026y / December / 15), "vokta.2026-12-15.log");
    EXPECT_EQ(daily_file_name("vokta", "log", 2027y / January / 5), "vokta.2027-01-05.log");
    EXPECT_EQ(daily_file_name("helper", "", 2027y / January / 5), "helper.2027-01-05");
}

TEST_F(RollingFileTest, CreatesTheFolderAppendsToTheDaysFileAndSwitchesAtUtcMidnight) {
    const fs::path folder = dir_ / "data" / "logs";
    auto first = create(folder);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->write("first run\n"));
    first.reset();

    clock_.set(at(2026y / December / 15, 23h + 59min + 59s + 999999us));
    auto writer = create(folder);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->current_path(), folder / "vokta.2026-12-15.log");
    ASSERT_TRUE(writer->write("second run\n"));

    clock_.set(at(2026y / December / 16));
    ASSERT_TRUE(writer->write("next day\n"));
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(writer->current_path(), folder / "vokta.2026-12-16.log");
    writer.reset();

    EXPECT_EQ(read_file(folder / "vokta.2026-12-15.log"), "first run\nsecond run\n");
    EXPECT_EQ(read_file(folder / "vokta.2026-12-16.log"), "next day\n");
}

TEST_F(RollingFileTest, EightDaysOfWritesLeaveTheSevenNewestAndNothingElseIsTouched) {
    const std::set<std::string> unrelated = {
        "notes.txt",        "vokta.2026-12-01.txt",    "other.2026-12-01.log", "vokta.2026-02-30.log",
        "vokta.latest.log", "vokta.2026-12-01.log.bak"};
    for (const std::string& name : unrelated) write_file(dir_ / name, "keep\n");

    // The eight days cross a year boundary, so the order must come from the whole date.
    const sys_days first = sys_days(2026y / December / 28);
    clock_.set(first);
    auto writer = create(dir_);
    ASSERT_TRUE(writer);
    for (int day = 0; day < 8; ++day) {
        clock_.set(first + days(day) + 6h);
        ASSERT_TRUE(writer->write("day " + std::to_string(day) + "\n"));
    }
    writer.reset();

    std::set<std::string> expected = unrelated;
    for (int day = 1; day < 8; ++day) {
        expected.insert(daily_file_name("vokta", "log", year_month_day(first + days(day))));
    }
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(read_file(dir_ / "vokta.2027-01-04.log"), "day 7\n");
}

TEST_F(RollingFileTest, OldFilesFoundAtCreationArePrunedByTheDateInTheirName) {
    // Modification times run against the names: the name decides which file is oldest.
    const auto now = fs::file_time_type::clock::now();
    for (int day = 1; day <= 10; ++day) {
        const fs::path path = dir_ / daily_file_name("vokta", "log", 2026y / November / day);
        write_file(path, "old\n");
        fs::last_write_time(path, now - std::chrono::hours(day));
    }
    write_file(dir_ / "unrelated.log", "keep\n");

    auto writer = create(dir_);
    ASSERT_TRUE(writer);

    std::set<std::string> expected = {"unrelated.log", "vokta.2026-12-15.log"};
    for (int day = 5; day <= 10; ++day) {
        expected.insert(daily_file_name("vokta", "log", 2026y / November / day));
    }
    EXPECT_EQ(names(), expected);
}

TEST_F(RollingFileTest, ClockGoingBackNeverDeletesTheOpenFile) {
    for (int day = 1; day <= 7; ++day) {
        write_file(dir_ / daily_file_name("vokta", "log", 2026y / December / day), "newer\n");
    }
    clock_.set(at(2026y / November / 1));
    auto writer = create(dir_);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("back in time\n"));
    ASSERT_TRUE(writer->flush());
    EXPECT_EQ(read_file(writer->current_path()), "back in time\n");
    EXPECT_EQ(names().size(), kRetainedLogFiles);
}

struct UnusableFolderCase {
    const char* name;
    fs::path relative;  // below the test folder, which holds a regular file "blocker"
    friend void PrintTo(const UnusableFolderCase& c, std::ostream* os) { *os << c.name; }
};

class RollingFileUnusableFolder : public RollingFileTest, public ::testing::WithParamInterface<UnusableFolderCase> {};

TEST_P(RollingFileUnusableFolder, CreateReturnsTheSystemErrorText) {
    write_file(dir_ / "blocker", "a file, not a folder\n");
    auto writer = RollingFileWriter::create(dir_ / GetParam().relative, "vokta", "log", kRetainedLogFiles,
                                            clock_.clock());
    ASSERT_FALSE(writer.has_value());
    EXPECT_THAT(writer.error(), ::testing::MatchesRegex(".+ \\(os error [0-9]+\\)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RollingFileUnusableFolder,
                         ::testing::Values(UnusableFolderCase{"folder_is_a_file", "blocker"},
                                           UnusableFolderCase{"parent_is_a_file", fs::path("blocker") / "logs"}),
                         case_names::by_name);

}  // namespace
}  // namespace vokta::log
