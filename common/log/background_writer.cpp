#include "common/log/background_writer.hpp"

#include <utility>

namespace vokta::log {

BackgroundWriter::Guard& BackgroundWriter::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        if (writer_) writer_->stop();
        writer_ = std::move(other.writer_);
    }
    return *this;
}

BackgroundWriter::Guard::~Guard() {
    if (writer_) writer_->stop();
}

BackgroundWriter::Started BackgroundWriter::start(std::unique_ptr<ByteSink> sink, BackgroundWriterOptions options) {
    std::shared_ptr<BackgroundWriter> writer(new BackgroundWriter(std::move(sink), std::move(options)));
    // The guard holds a reference, so the thread's `this` outlives the thread.
    writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
    Guard guard(writer);
    return Started{std::move(writer), std::move(guard)};
}

BackgroundWriter::BackgroundWriter(std::unique_ptr<ByteSink> sink, BackgroundWriterOptions options)
    : sink_(std::move(sink)), options_(std::move(options)) {}

BackgroundWriter::~BackgroundWriter() { stop(); }

bool BackgroundWriter::submit(std::string line) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return false;
        if (queue_.size() >= options_.capacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        queue_.push_back(std::move(line));
    }
    wake_.notify_one();
    return true;
}

SinkResult BackgroundWriter::write(std::string_view bytes) {
    if (!submit(std::string(bytes))) return std::unexpected(std::string("log line dropped"));
    return {};
}

void BackgroundWriter::run() {
    if (options_.on_thread_start) options_.on_thread_start();
    std::vector<std::string> batch;
    bool last = false;
    while (!last) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            batch.swap(queue_);
            // submit() refuses lines once stopping_ is set, so this batch is the final one.
            last = stopping_;
        }
        for (const std::string& line : batch) {
            if (!sink_->write(line)) failed_writes_.fetch_add(1, std::memory_order_relaxed);
        }
        batch.clear();
        if (!sink_->flush()) failed_writes_.fetch_add(1, std::memory_order_relaxed);
    }
}

void BackgroundWriter::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace vokta::log
