#pragma once
// A serial port for the link's tests, scripted on both sides.
// Reads come from a read script, one step per read: bytes, a read time-out, or a failed read.
// With the script used up a read waits for more steps, for cancel(), or for its time-out, as a
// quiet line would.
// Writes are answered from a write script (all bytes, none, some, or an OS error; all bytes once
// the script is used up) and what they took is kept. While held, writes wait at a gate until the
// test lets them through, so the writer's pipeline can be looked at mid-flight.
#include <algorithm>
#include <atomic>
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

#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "platform/serial_port.hpp"
#include "platform/thread_name.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link::testing {

class ScriptedPort final : public platform::SerialPort {
public:
    struct TimeOut {};
    struct Failure {
        int code = EIO;
    };
    using ReadStep = std::variant<std::vector<std::uint8_t>, TimeOut, Failure>;
    struct ReadCall {
        std::size_t capacity = 0;
        std::chrono::milliseconds timeout{0};
        std::string thread;
    };

    enum class Outcome : std::uint8_t { all, zero, partial, fail };
    struct Step {
        Outcome outcome = Outcome::all;
        std::size_t count = 0;  // bytes taken by a partial write
    };
    struct Call {
        std::vector<std::uint8_t> bytes;
        serial_link::PipelineLoad load;
        std::string thread;
    };

    static ReadStep text(std::string_view bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); }

    void script_reads(std::vector<ReadStep> steps) {
        {
            const std::scoped_lock lock(mutex_);
            reads_.insert(reads_.end(), steps.begin(), steps.end());
        }
        changed_.notify_all();
    }
    // Every read step was taken and the next read waits: what the steps brought has been dealt
    // with.
    [[nodiscard]] bool reads_drained() const {
        const std::scoped_lock lock(mutex_);
        return reads_.empty() && reading_ > 0;
    }
    [[nodiscard]] std::vector<ReadCall> read_calls() const {
        const std::scoped_lock lock(mutex_);
        return read_calls_;
    }

    void script(std::vector<Step> steps) {
        const std::scoped_lock lock(mutex_);
        script_.insert(script_.end(), steps.begin(), steps.end());
    }
    void script_zeros(std::size_t times) { script(std::vector<Step>(times, Step{Outcome::zero})); }
    void hold() {
        const std::scoped_lock lock(mutex_);
        held_ = true;
    }
    // Lets `writes` waiting or later writes through the gate.
    void let_through(std::size_t writes = 1) {
        {
            const std::scoped_lock lock(mutex_);
            permits_ += writes;
        }
        changed_.notify_all();
    }
    void open_gate() {
        {
            const std::scoped_lock lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Each write records the pipeline of this writer as the write found it.
    void observe(const serial_link::SerialWriter& writer) { observed_.store(&writer); }

    // Writes waiting at the gate.
    [[nodiscard]] std::size_t waiting() const {
        const std::scoped_lock lock(mutex_);
        return waiting_;
    }
    [[nodiscard]] std::vector<Call> calls() const {
        const std::scoped_lock lock(mutex_);
        return calls_;
    }
    [[nodiscard]] std::vector<std::uint8_t> written() const {
        const std::scoped_lock lock(mutex_);
        return written_;
    }

    platform::Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        read_calls_.push_back(ReadCall{buffer.size(), timeout, platform::current_thread_name()});
        const auto generation = cancel_generation_;
        ++reading_;
        const bool stepped = changed_.wait_for(lock, timeout,
                                               [&] { return !reads_.empty() || cancel_generation_ != generation; });
        --reading_;
        if (cancel_generation_ != generation) {
            return std::unexpected(platform::os_error(ECANCELED));
        }
        if (!stepped) {
            return 0;
        }
        ReadStep step = std::move(reads_.front());
        reads_.pop_front();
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
            reads_.emplace_front(std::move(bytes));
        }
        return given;
    }

    platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        const auto* writer = observed_.load();
        calls_.push_back(Call{std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                              writer ? writer->pipeline() : serial_link::PipelineLoad{},
                              platform::current_thread_name()});
        const auto generation = cancel_generation_;
        ++waiting_;
        changed_.wait(lock, [&] { return !held_ || permits_ > 0 || cancel_generation_ != generation; });
        --waiting_;
        if (cancel_generation_ != generation) {
            return std::unexpected(platform::os_error(ECANCELED));
        }
        if (held_) {
            --permits_;
        }
        Step step;
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
        switch (step.outcome) {
            case Outcome::zero: return 0;
            case Outcome::fail: return std::unexpected(platform::os_error(EIO));
            case Outcome::partial:
                written_.insert(written_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step.count));
                return step.count;
            case Outcome::all: break;
        }
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }

    platform::Result<void> flush() override { return {}; }
    platform::Result<void> set_dtr(bool) override { return {}; }
    platform::Result<void> set_rts(bool) override { return {}; }

    // Ends the read in progress and the writes waiting at the gate, and opens the gate for good.
    void cancel() override {
        {
            const std::scoped_lock lock(mutex_);
            ++cancel_generation_;
            held_ = false;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ReadStep> reads_;
    std::vector<ReadCall> read_calls_;
    std::size_t reading_ = 0;
    std::deque<Step> script_;
    std::vector<Call> calls_;
    std::vector<std::uint8_t> written_;
    std::atomic<const serial_link::SerialWriter*> observed_{nullptr};
    std::size_t waiting_ = 0;
    std::size_t permits_ = 0;
    bool held_ = false;
    std::uint64_t cancel_generation_ = 0;
};

// Holds the port and puts one write (the byte `tag`) at its gate, so that what is pushed next
// queues up behind it; false when the write did not reach the gate.
inline bool hold_port_with_write(ScriptedPort& port, serial_link::SerialWriter& writer,
                                 serial_link::WriteClass write_class, std::uint8_t tag = 0xB0) {
    port.hold();
    return writer.enqueue_nowait(write_class, {tag}) && vokta::testing::eventually([&] { return port.waiting() == 1; });
}

}  // namespace vokta::serial_link::testing
