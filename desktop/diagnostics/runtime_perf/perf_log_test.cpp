// The perf logs' files: created at the first line with a header, one file per log and run, lines
// taken as given, failures that start over, and the "ts" text of the perf lines.
#include "desktop/diagnostics/runtime_perf/perf_log.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/json/value.hpp"
#include "platform/atomic_file.hpp"
#include "testing/fake_clock.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::runtime_perf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PerfLogs : public ::testing::Test {
protected:
    std::string read(const std::string& path) const { return platform::read_file(path).value_or("<unreadable>"); }

    vokta::testing::ScratchFolder folder;
    vokta::testing::FakeWallClock wall{std::chrono::system_clock::time_point(1'765'000'000'123ms)};
};

TEST_F(PerfLogs, TheFirstAppendCreatesFolderFileAndHeaderLaterOnesOnlyAddLines) {
    RuntimePerfLog log(folder.path(), &wall);
    const auto first = log.append_line(R"({"kind":"runtime-perf"})");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(fs::path(*first), folder.path() / "runtime-perf" / "runtime-perf-1765000000123.jsonl");

    wall.advance(5s);
    const auto second = log.append_line("two\nlines");  // taken unchanged
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(read(*first),
              "{\"kind\":\"header\",\"tsMs\":1765000000123,\"note\":\"Vokta runtime perf diagnostics\"}\n"
              "{\"kind\":\"runtime-perf\"}\ntwo\nlines\n");

    // Cleared under the open file: the next line starts the file, without a header.
    fs::resize_file(*first, 0);
    ASSERT_TRUE(log.append_line("after clearing"));
    EXPECT_EQ(read(*first), "after clearing\n");
}

TEST_F(PerfLogs, TheTwoLogsKeepFilesOfTheirOwnInTheSameMillisecond) {
    RuntimePerfLog perf(folder.path(), &wall);
    AimingDebugLog aiming(folder.path(), &wall);
    const auto a = perf.append_line("p");
    const auto b = aiming.append_line("a");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(fs::path(*b), folder.path() / "aiming-debug" / "aiming-debug-1765000000123.jsonl");
    EXPECT_EQ(read(*b),
              "{\"kind\":\"header\",\"tsMs\":1765000000123,\"note\":\"Vokta aiming sensitivity diagnostics\"}\na\n");
    EXPECT_EQ(read(*a).substr(read(*a).size() - 2), "p\n");
}

TEST_F(PerfLogs, AFailedOpenIsReportedAndTriedAgainAtTheNextAppend) {
    vokta::testing::write_file(folder.path() / "runtime-perf", "a file where the folder goes");
    RuntimePerfLog log(folder.path(), &wall);
    for (int i = 0; i < 2; ++i) {
        const auto failed = log.append_line("x");
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().starts_with("create runtime-perf dir: ")) << failed.error();
    }
    fs::remove(folder.path() / "runtime-perf");
    wall.advance(1ms);
    const auto opened = log.append_line("x");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(fs::path(*opened).filename(), "runtime-perf-1765000000124.jsonl");

    const auto none = RuntimePerfLog(std::nullopt, &wall).append_line("x");
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().starts_with("app_data_dir: ")) << none.error();
}

TEST_F(PerfLogs, LinesFromManyThreadsNeverInterleave) {
    RuntimePerfLog log(folder.path(), &wall);
    const std::string line(3000, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) ASSERT_TRUE(log.append_line(line));
        });
    }
    for (auto& w : writers) w.join();
    const std::string text = read(*log.append_line(line));
    const auto header_end = text.find('\n') + 1;
    std::size_t lines = 0;
    for (std::size_t at = header_end; at < text.size(); at += line.size() + 1, ++lines) {
        ASSERT_EQ(text.compare(at, line.size() + 1, line + "\n"), 0) << "line " << lines;
    }
    EXPECT_EQ(lines, 81u);
}

TEST(PerfTimestamp, FractionToTenthsOfMicrosecondsWithoutTrailingZeros) {
    using std::chrono::system_clock;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto at = [](std::chrono::sys_days day, Ticks since_midnight) {
        return system_clock::time_point(
            std::chrono::duration_cast<system_clock::duration>(day.time_since_epoch() + since_midnight));
    };
    const auto day = std::chrono::sys_days(std::chrono::January / 2 / 2025);
    const std::pair<system_clock::time_point, std::string_view> cases[] = {
        {at(day, 3h + 4min + 5s + 250ms), "2025-01-02T03:04:05.25Z"},
        {at(day, 3h + 4min + 5s), "2025-01-02T03:04:05Z"},
        {at(day, 3h + 4min + 5s + Ticks(1)), "2025-01-02T03:04:05.0000001Z"},
        {at(day, 3h + 4min + 5s + 123456us), "2025-01-02T03:04:05.123456Z"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(timestamp_ms(time), text);
}

}  // namespace
}  // namespace vokta::runtime_perf
