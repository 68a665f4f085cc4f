#pragma once
// A stand-in serial port for the writer's tests: writes follow a script and can be held at a
// gate.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "desktop/serial_link/serial_writer.hpp"
#include "platform/serial_port.hpp"
#include "platform/thread_name.hpp"
#include "testing/eventually.hpp"

namespace vokta::testing {

// A port that answers each write from a script (all bytes, none, some, or an OS error; all bytes
// once the script is used up) and records what it was given. While held, writes wait at a gate
// until the test lets them through, so the writer's pipeline can be looked at mid-flight.
class WriteScriptPort final : public platform::SerialPort {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Outcome : std::uint8_t { all, zero, partial, fail };
    struct Step {
        Outcome outcome = Outcome::all;
        std::size_t count = 0;  // bytes taken by a partial write
    };
    struct Call {
        Bytes bytes;
        serial_link::PipelineLoad load;
        std::string thread;
    };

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
        gate_.notify_all();
    }
    void open_gate() {
        {
            const std::scoped_lock lock(mutex_);
            held_ = false;
        }
        gate_.notify_all();
    }
    void observe(const serial_link::SerialWriter& writer) { observed_.store(&writer); }

    [[nodiscard]] std::size_t waiting() const {
        const std::scoped_lock lock(mutex_);
        return waiting_;
    }
    [[nodiscard]] std::vector<Call> calls() const {
        const std::scoped_lock lock(mutex_);
        return calls_;
    }
    [[nodiscard]] Bytes written() const {
        const std::scoped_lock lock(mutex_);
        return written_;
    }

    platform::Result<std::size_t> read(std::span<std::uint8_t>, std::chrono::milliseconds) override { return 0; }

    platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        const auto* writer = observed_.load();
        calls_.push_back(Call{Bytes(bytes.begin(), bytes.end()), writer ? writer->pipeline() : serial_link::PipelineLoad{},
                              platform::current_thread_name()});
        const auto generation = cancel_generation_;
        ++waiting_;
        gate_.wait(lock, [&] { return !held_ || permits_ > 0 || cancel_generation_ != generation; });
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
        case Outcome::zero:
            return 0;
        case Outcome::fail:
            return std::unexpected(platform::os_error(EIO));
        case Outcome::partial:
            written_.insert(written_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step.count));
            return step.count;
        case Outcome::all:
            break;
        }
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }

    platform::Result<void> flush() override { return {}; }
    platform::Result<void> set_dtr(bool) override { return {}; }
    platform::Result<void> set_rts(bool) override { return {}; }

    // Fails the writes waiting at the gate and opens it for good.
    void cancel() override {
        {
            const std::scoped_lock lock(mutex_);
            ++cancel_generation_;
            held_ = false;
        }
        gate_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    std::deque<Step> script_;
    std::vector<Call> calls_;
    Bytes written_;
    std::atomic<const serial_link::SerialWriter*> observed_{nullptr};
    std::size_t waiting_ = 0;
    std::size_t permits_ = 0;
    bool held_ = false;
    std::uint64_t cancel_generation_ = 0;
};

// Holds the port and puts one write (the byte `tag`) at its gate, so that what is pushed next
// queues up behind it; false when the write did not reach the gate.
inline bool hold_port_with_write(WriteScriptPort& port, serial_link::SerialWriter& writer,
                                 serial_link::WriteClass write_class, std::uint8_t tag = 0xB0) {
    port.hold();
    return writer.enqueue_nowait(write_class, {tag}) && eventually([&] { return port.waiting() == 1; });
}

}  // namespace vokta::testing
