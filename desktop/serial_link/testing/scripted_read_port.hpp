#pragma once
// A serial port whose reads come from a script: bytes, a read time-out, or a failed read, one
// step per read. With the script used up a read waits for more steps, for cancel(), or for its
// time-out, as a quiet line would. Writes take everything and are kept.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/serial_port.hpp"
#include "platform/thread_name.hpp"

namespace vokta::testing {

class ScriptedReadPort final : public platform::SerialPort {
public:
    struct TimeOut {};
    struct Failure {
        int code = EIO;
    };
    using Step = std::variant<std::vector<std::uint8_t>, TimeOut, Failure>;

    struct Read {
        std::size_t capacity = 0;
        std::chrono::milliseconds timeout{0};
        std::string thread;
    };

    static Step text(std::string_view bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); }

    void script(std::vector<Step> steps) {
        {
            const std::scoped_lock lock(mutex_);
            script_.insert(script_.end(), steps.begin(), steps.end());
        }
        changed_.notify_all();
    }

    // Every step was taken and the next read waits: what the steps brought has been dealt with.
    [[nodiscard]] bool drained() const {
        const std::scoped_lock lock(mutex_);
        return script_.empty() && waiting_ > 0;
    }

    [[nodiscard]] std::vector<Read> reads() const {
        const std::scoped_lock lock(mutex_);
        return reads_;
    }

    [[nodiscard]] std::vector<std::uint8_t> written() const {
        const std::scoped_lock lock(mutex_);
        return written_;
    }

    platform::Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        reads_.push_back(Read{buffer.size(), timeout, platform::current_thread_name()});
        const auto generation = cancel_generation_;
        ++waiting_;
        const bool stepped = changed_.wait_for(
            lock, timeout, [&] { return !script_.empty() || cancel_generation_ != generation; });
        --waiting_;
        if (cancel_generation_ != generation) {
            return std::unexpected(platform::os_error(ECANCELED));
        }
        if (!stepped) {
            return 0;
        }
        Step step = std::move(script_.front());
        script_.pop_front();
        if (std::holds_alternative<TimeOut>(step)) {
            return 0;
        }
        if (const auto* failure = std::get_if<Failure>(&step)) {
            return std::unexpected(platform::os_error(failure->code));
        }
        auto& bytes = std::get<std::vector<std::uint8_t>>(step);
        // A step longer than the buffer is handed over in several reads.
        const std::size_t given = std::min(bytes.size(), buffer.size());
        std::copy_n(bytes.begin(), given, buffer.begin());
        if (given < bytes.size()) {
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(given));
            script_.emplace_front(std::move(bytes));
        }
        return given;
    }

    platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        const std::scoped_lock lock(mutex_);
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }

    platform::Result<void> flush() override { return {}; }
    platform::Result<void> set_dtr(bool) override { return {}; }
    platform::Result<void> set_rts(bool) override { return {}; }

    // Ends the read in progress, if there is one, with ECANCELED.
    void cancel() override {
        {
            const std::scoped_lock lock(mutex_);
            ++cancel_generation_;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> script_;
    std::vector<Read> reads_;
    std::vector<std::uint8_t> written_;
    std::size_t waiting_ = 0;
    std::uint64_t cancel_generation_ = 0;
};

}  // namespace vokta::testing
