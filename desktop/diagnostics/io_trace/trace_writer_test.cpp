#include "desktop/diagnostics/io_trace/trace_writer.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::io_trace {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<fs::path> trace_files(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::exists(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

json::Value parsed(const std::string& line) { return json::parse(line).value(); }

// The writer driven by hand: the test pops the channel, so every step is deterministic.
class TraceWriterTest : public ::testing::Test {
protected:
    TraceWriterTest()
        : mono_(Instant{} + 100s),
          wall_(std::chrono::system_clock::time_point{} + 1700000000000ms),
          shared_(std::make_shared<IoTraceShared>(capacity_, mono_)),
          recorder_(shared_),
          writer_(*shared_, [this] { return resolve(); }, WriterClocks{&mono_, &wall_}) {}

    std::expected<fs::path, std::string> resolve() {
        if (resolve_error_) return std::unexpected(*resolve_error_);
        return dir_;
    }

    // Hands every queued message to the writer.
    void drain() {
        while (auto message = shared_->channel()->try_pop()) writer_.handle(std::move(*message));
    }
    void post_event(std::string_view kind) { recorder_.record_event(kind, json::map_object({})); }

    std::size_t capacity_ = trace_channel_capacity;
    testing::ScratchFolder scratch_;
    fs::path dir_ = scratch_.path() / "io-trace";
    std::optional<std::string> resolve_error_;
    testing::FakeMonotonicClock mono_;
    testing::FakeWallClock wall_;
    std::shared_ptr<IoTraceShared> shared_;
    IoTraceRecorder recorder_;
    TraceFileWriter writer_;
    log::testing::CapturedLog log_;
};

TEST_F(TraceWriterTest, OnAndOffWithoutRecordsLeavesAHeaderOnlyFile) {
    recorder_.set_enabled(true);
    recorder_.set_enabled(false);
    drain();
    const auto files = trace_files(dir_);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].filename(), "io-trace-1700000000000-1.jsonl");
    const auto lines = lines_of(files[0]);
    ASSERT_EQ(lines.size(), 1U);
    const json::Value header = parsed(lines[0]);
    EXPECT_EQ(header["kind"], "header");
    EXPECT_EQ(header["session"], 1);
    EXPECT_EQ(header["tsMs"], 1700000000000ULL);
    EXPECT_EQ(lines[0].substr(0, 60), R"({"clock":"t = monotonic ms since trace session start","kind")");
    EXPECT_NE(lines[0].find("input\u2192touch"), std::string::npos);
    EXPECT_TRUE(log_.find("io-trace: logging started"));
    EXPECT_TRUE(log_.find("io-trace: logging stopped"));
}

TEST_F(TraceWriterTest, EachGenerationGetsItsOwnFileAndOldRecordsGoNowhere) {
    recorder_.set_enabled(true);
    recorder_.set_enabled(true);  // no second session
    recorder_.set_enabled(false);
    recorder_.set_enabled(true);
    post_event("second_a");
    // Posted by a thread that read generation 1 just before the switch.
    ASSERT_TRUE(shared_->channel()->push(RecordMessage{EventRecord{"first_late", mono_.now(), json::map_object({})}, 1},
                                         common::Delivery::MayDrop));
    post_event("second_b");
    drain();
    writer_.close_log();
    const auto files = trace_files(dir_);
    ASSERT_EQ(files.size(), 2U);
    EXPECT_EQ(files[0].filename(), "io-trace-1700000000000-1.jsonl");
    EXPECT_EQ(files[1].filename(), "io-trace-1700000000000-2.jsonl");
    EXPECT_EQ(lines_of(files[0]).size(), 1U);
    const auto second = lines_of(files[1]);
    ASSERT_EQ(second.size(), 3U);
    EXPECT_EQ(parsed(second[0])["session"], 2);
    EXPECT_EQ(parsed(second[1])["kind"], "second_a");
    EXPECT_EQ(parsed(second[2])["kind"], "second_b");
    EXPECT_EQ(log_.find_all("io-trace: session requested").size(), 2U);
}

TEST_F(TraceWriterTest, DropsWhileTheQueueIsFullComeInOneReportAndEarlierDropsNever) {
    recorder_.set_enabled(true);  // the start message takes one place
    for (std::size_t i = 1; i < trace_channel_capacity; ++i) post_event("fill");
    post_event("dropped_before_the_file");
    post_event("dropped_before_the_file");
    ASSERT_EQ(shared_->dropped(), 2U);
    writer_.handle(*shared_->channel()->try_pop());  // opens the file
    ASSERT_TRUE(writer_.log_open());
    post_event("fills_the_last_place");
    for (int i = 0; i < 7; ++i) post_event("dropped");
    ASSERT_EQ(shared_->channel()->size(), trace_channel_capacity);
    drain();
    writer_.close_log();
    const auto lines = lines_of(trace_files(dir_).at(0));
    std::vector<json::Value> reports;
    for (const auto& line : lines) {
        if (auto value = parsed(line); value["kind"] == "diagDropped") reports.push_back(value);
    }
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0]["processTotal"], 9);
    EXPECT_EQ(reports[0]["sinceLast"], 7);
    EXPECT_EQ(parsed(lines.at(1))["kind"], "fill");
    EXPECT_EQ(parsed(lines.at(2))["kind"], "diagDropped") << "the report follows the first line that found the drops";
    EXPECT_EQ(lines.size(), 1 + 1 + trace_channel_capacity);
}

TEST_F(TraceWriterTest, AFolderThatCannotBeMadeWarnsOncePerGeneration) {
    testing::write_file(scratch_.path() / "blocker", "a file where the folder's parent should be");
    dir_ = scratch_.path() / "blocker" / "io-trace";
    for (int generation = 0; generation < 2; ++generation) {
        recorder_.set_enabled(true);
        for (int i = 0; i < 3; ++i) post_event("lost");
        drain();
        writer_.on_timeout();
        recorder_.set_enabled(false);
        drain();
    }
    const auto warnings = log_.find_all("io-trace: could not start log: create io-trace dir: " +
                                        std::error_code(ENOTDIR, std::generic_category()).message());
    EXPECT_EQ(warnings.size(), 2U) << log::testing::describe(log_.events());
    EXPECT_EQ(shared_->dropped(), 0U);
}

TEST_F(TraceWriterTest, TheResolverErrorIsTheCause) {
    resolve_error_ = "app_data_dir: gone";
    recorder_.set_enabled(true);
    drain();
    EXPECT_TRUE(log_.find("io-trace: could not start log: app_data_dir: gone"));
}

TEST_F(TraceWriterTest, AWallClockBefore1970NamesTheFileWithZero) {
    wall_.set(std::chrono::system_clock::time_point{} - 10s);
    recorder_.set_enabled(true);
    drain();
    const auto files = trace_files(dir_);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].filename(), "io-trace-0-1.jsonl");
    EXPECT_EQ(parsed(lines_of(files[0]).at(0))["tsMs"], 0);
}

TEST_F(TraceWriterTest, LinesReachTheDiskAQuarterSecondAfterTheLastFlush) {
    recorder_.set_enabled(true);
    drain();
    mono_.advance(10ms);
    post_event("buffered");
    drain();
    const fs::path file = trace_files(dir_).at(0);
    EXPECT_EQ(lines_of(file).size(), 1U) << "still in the buffer";
    mono_.advance(240ms);
    writer_.on_timeout();
    EXPECT_EQ(lines_of(file).size(), 2U);
    EXPECT_EQ(parsed(lines_of(file)[1])["t"], 10.0);
}

TEST_F(TraceWriterTest, AStopForAnotherGenerationLeavesTheLogOpen) {
    recorder_.set_enabled(true);
    drain();
    writer_.handle(SessionStopMessage{7});
    EXPECT_TRUE(writer_.log_open());
    recorder_.set_enabled(false);
    drain();
    EXPECT_FALSE(writer_.log_open());
}

TEST(TraceWriterThreadTest, TheWriterThreadWritesASessionAndEndsWithItsState) {
    testing::ScratchFolder scratch;
    const fs::path dir = scratch.path() / "io-trace";
    log::testing::CapturedLog log;
    auto shared = std::make_shared<IoTraceShared>(64, platform::system_monotonic_clock());
    std::thread writer([weak = std::weak_ptr(shared), channel = shared->channel(), dir] {
        writer_loop(weak, channel, [dir]() -> std::expected<fs::path, std::string> { return dir; }, WriterClocks{});
    });
    {
        IoTraceRecorder recorder(shared);
        recorder.set_enabled(true);
        recorder.record_mark("all");
        // Posted by value into the channel and written on the writer thread, fields and all.
        recorder.record_scalar_event("native_config", json::ScalarFields({{"pad", true}, {"targetPlatform", "ios"}}));
        recorder.set_enabled(false);
    }
    EXPECT_TRUE(log.wait_for("io-trace: logging stopped", 10s));
    shared.reset();
    writer.join();
    const auto files = trace_files(dir);
    ASSERT_EQ(files.size(), 1U);
    const auto lines = lines_of(files[0]);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(parsed(lines[1])["kind"], "release");
    const json::Value event = parsed(lines[2]);
    EXPECT_EQ(event["kind"], "native_config");
    EXPECT_EQ(event["pad"], true);
    EXPECT_EQ(event["targetPlatform"], "ios");
}

}  // namespace
}  // namespace vokta::io_trace
