#pragma once
// Moves file writes off the logging threads: submit() only queues the line, one thread of its
// own writes it. When the queue is full the new line is dropped and counted, so logging never
// waits on a slow disk.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/log/sink.hpp"

namespace vokta::log {

inline constexpr std::size_t kDesktopQueueLines = 128000;

struct BackgroundWriterOptions {
    // Lines waiting to be written at most; a line the writer thread already took does not count.
    std::size_t capacity = kDesktopQueueLines;
    // Runs first on the writer thread, e.g. to give the thread a name.
    std::function<void()> on_thread_start;
};

// Written here rather than taken from spdlog: its async queue drops the oldest line, and the
// newest is the one to drop.
class BackgroundWriter final : public ByteSink {
public:
    // Keeps the writer running; its destruction writes every queued line, flushes the sink and
    // joins the thread. Lines submitted after that are discarded.
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&& other) noexcept;
        ~Guard();

    private:
        friend class BackgroundWriter;
        explicit Guard(std::shared_ptr<BackgroundWriter> writer) : writer_(std::move(writer)) {}
        std::shared_ptr<BackgroundWriter> writer_;
    };

    struct Started {
        std::shared_ptr<BackgroundWriter> writer;
        Guard guard;
    };

    static Started start(std::unique_ptr<ByteSink> sink, BackgroundWriterOptions options = {});

    ~BackgroundWriter() override;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues one line; false when it was dropped (queue full, or the writer has stopped).
    bool submit(std::string line);

    // Lines dropped because the queue was full.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    // Writes the inner sink refused.
    std::uint64_t failed_writes() const noexcept { return failed_writes_.load(std::memory_order_relaxed); }

    // As submit(); the error says the line was dropped.
    SinkResult write(std::string_view bytes) override;
    // Nothing to do here: the writer thread flushes whenever it has emptied the queue.
    SinkResult flush() override { return {}; }

private:
    BackgroundWriter(std::unique_ptr<ByteSink> sink, BackgroundWriterOptions options);

    void run();
    void stop();

    std::unique_ptr<ByteSink> sink_;
    BackgroundWriterOptions options_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> queue_;
    bool stopping_ = false;

    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> failed_writes_{0};
    std::thread thread_;
};

}  // namespace vokta::log
