#pragma once
// An app-link transport that records what is written and answers from a script: each write takes
// the next scripted outcome (success once the script runs out), a write may be held at a gate
// until the test opens it, and reads hand out queued byte chunks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "desktop/bridge/serial_link/app_link_transport.hpp"

namespace vokta::framed_bulk::testing {

using serial_link::AppLinkError;

struct WrittenFrame {
    std::vector<std::uint8_t> bytes;
    bool cursor_path = false;
    std::uint8_t latest_wins = 0;
    std::uint64_t stamp_us = 0;
};

class ScriptedTransport final : public serial_link::AppLinkTransport {
public:
    void script(std::vector<std::expected<void, AppLinkError>> outcomes) {
        const std::scoped_lock lock(mutex_);
        outcomes_.assign(outcomes.begin(), outcomes.end());
    }
    // Run inside every write, before it completes (to move a fake clock, say).
    void on_write(std::function<void()> effect) {
        const std::scoped_lock lock(mutex_);
        on_write_ = std::move(effect);
    }
    void close_gate() {
        const std::scoped_lock lock(mutex_);
        gate_open_ = false;
    }
    void open_gate() {
        {
            const std::scoped_lock lock(mutex_);
            gate_open_ = true;
        }
        changed_.notify_all();
    }
    // Writes that have started, held at the gate or not.
    std::size_t writes_started() const {
        const std::scoped_lock lock(mutex_);
        return started_;
    }
    std::vector<WrittenFrame> written() const {
        const std::scoped_lock lock(mutex_);
        return written_;
    }
    void queue_read(std::vector<std::uint8_t> bytes) {
        const std::scoped_lock lock(mutex_);
        reads_.emplace_back(std::move(bytes));
    }
    void queue_read_error(AppLinkError error) {
        const std::scoped_lock lock(mutex_);
        reads_.emplace_back(std::unexpected(std::move(error)));
    }
    std::size_t recv_calls() const {
        const std::scoped_lock lock(mutex_);
        return recv_calls_;
    }

    std::expected<void, AppLinkError> write(std::span<const std::uint8_t> frame) override {
        return record({{frame.begin(), frame.end()}, false, 0, 0});
    }
    std::expected<void, AppLinkError> write_cursor(std::span<const std::uint8_t> frame, std::uint8_t latest_wins,
                                                   std::uint64_t stamp_us) override {
        return record({{frame.begin(), frame.end()}, true, latest_wins, stamp_us});
    }
    std::expected<std::vector<std::uint8_t>, AppLinkError> recv(std::chrono::nanoseconds) override {
        const std::scoped_lock lock(mutex_);
        ++recv_calls_;
        if (reads_.empty()) return std::vector<std::uint8_t>{};
        auto read = std::move(reads_.front());
        reads_.pop_front();
        return read;
    }

private:
    std::expected<void, AppLinkError> record(WrittenFrame frame) {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.wait(lock, [&] { return gate_open_; });
        if (on_write_) on_write_();
        std::expected<void, AppLinkError> outcome;
        if (!outcomes_.empty()) {
            outcome = outcomes_.front();
            outcomes_.pop_front();
        }
        written_.push_back(std::move(frame));
        return outcome;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::expected<void, AppLinkError>> outcomes_;
    std::function<void()> on_write_;
    bool gate_open_ = true;
    std::size_t started_ = 0;
    std::vector<WrittenFrame> written_;
    std::deque<std::expected<std::vector<std::uint8_t>, AppLinkError>> reads_;
    std::size_t recv_calls_ = 0;
};

}  // namespace vokta::framed_bulk::testing
