#include "common/log/background_writer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log/memory_sink.hpp"

namespace vokta::log {
namespace {

using namespace std::chrono_literals;

// Every write waits until the test opens the latch; the test can await the first write.
class StalledSink final : public ByteSink {
public:
    SinkResult write(std::string_view bytes) override {
        {
            const std::lock_guard lock(mutex_);
            entered_ = true;
        }
        entered_changed_.notify_all();
        release.wait();
        return inner.write(bytes);
    }
    SinkResult flush() override { return inner.flush(); }

    bool await_first_write() {
        std::unique_lock lock(mutex_);
        return entered_changed_.wait_for(lock, 30s, [&] { return entered_; });
    }

    std::latch release{1};
    testing::MemorySink inner;

private:
    std::mutex mutex_;
    std::condition_variable entered_changed_;
    bool entered_ = false;
};

BackgroundWriterOptions with_capacity(std::size_t capacity) {
    BackgroundWriterOptions options;
    options.capacity = capacity;
    return options;
}

std::vector<std::string> numbered_lines(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i) + "\n");
    return lines;
}

TEST(BackgroundWriter, FullQueueDropsTheNewestLinesInsteadOfBlocking) {
    constexpr std::size_t kCapacity = 4;
    constexpr std::size_t kExtra = 3;
    auto owned = std::make_unique<StalledSink>();
    StalledSink& sink = *owned;
    auto started = BackgroundWriter::start(std::move(owned), with_capacity(kCapacity));
    const std::vector<std::string> lines = numbered_lines(1 + kCapacity + kExtra);

    // The writer thread takes the first line and stalls inside the sink with it.
    ASSERT_TRUE(started.writer->submit(lines[0]));
    ASSERT_TRUE(sink.await_first_write());

    // Were submit() to wait for the sink, this loop would never end.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(started.writer->submit(lines[i]), i <= kCapacity) << "line " << i;
    }
    EXPECT_EQ(started.writer->dropped(), kExtra);

    sink.release.count_down();
    {
        BackgroundWriter::Guard ending = std::move(started.guard);
    }

    const std::vector<std::string> kept(lines.begin(), lines.begin() + 1 + kCapacity);
    EXPECT_EQ(sink.inner.writes(), kept);
    EXPECT_EQ(started.writer->dropped(), kExtra);
}

TEST(BackgroundWriter, GuardDestructionWritesEveryQueuedLineThenFlushes) {
    auto owned = std::make_unique<testing::MemorySink>();
    testing::MemorySink& sink = *owned;
    std::thread::id writer_thread;
    BackgroundWriterOptions options = with_capacity(10000);
    options.on_thread_start = [&] { writer_thread = std::this_thread::get_id(); };
    auto started = BackgroundWriter::start(std::move(owned), std::move(options));
    const std::vector<std::string> lines = numbered_lines(5000);
    for (const std::string& line : lines) ASSERT_TRUE(started.writer->submit(line));

    {
        BackgroundWriter::Guard ending = std::move(started.guard);
    }

    EXPECT_EQ(sink.writes(), lines);
    EXPECT_GE(sink.flushes(), 1u);
    EXPECT_EQ(sink.writes_at_last_flush(), lines.size()) << "the last flush follows the last line";
    EXPECT_NE(writer_thread, std::thread::id());
    EXPECT_NE(writer_thread, std::this_thread::get_id());

    EXPECT_FALSE(started.writer->submit("after the end\n"));
    EXPECT_FALSE(started.writer->write("after the end\n"));
    EXPECT_EQ(sink.writes().size(), lines.size());
    EXPECT_EQ(started.writer->dropped(), 0u);
}

// Sink errors cannot be logged (that would loop back here), so they are counted.
class FailingSink final : public ByteSink {
public:
    SinkResult write(std::string_view) override { return std::unexpected(std::string("disk full")); }
    SinkResult flush() override { return {}; }
};

TEST(BackgroundWriter, CountsWritesTheSinkRefused) {
    auto started = BackgroundWriter::start(std::make_unique<FailingSink>(), with_capacity(10));
    ASSERT_TRUE(started.writer->submit("a\n"));
    ASSERT_TRUE(started.writer->submit("b\n"));
    {
        BackgroundWriter::Guard ending = std::move(started.guard);
    }
    EXPECT_EQ(started.writer->failed_writes(), 2u);
}

}  // namespace
}  // namespace vokta::log
