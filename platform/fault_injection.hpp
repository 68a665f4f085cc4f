#pragma once
// Makes chosen OS calls fail on purpose, so callers' degraded paths can be tested.
// A ScopedFault arms one operation for its lifetime; while nothing is armed an injection point
// costs one relaxed atomic load.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vokta::platform {

// The OS calls that can be made to fail.
enum class FaultOp : std::uint8_t {
    RandomFill,         // getrandom
    FileSync,           // fsync of a file or a folder
    FolderAccessProbe,  // the writability probe of a known folder
    ThreadName,         // setting the current thread's name
    WakeEventCreate,    // creating a wake event
    WakeEventSignal,    // signalling a wake event
    TimerCreate,        // creating a precise timer
    TimerArm,           // arming a precise timer
    Wait,               // the wait on a wake event (and timer)
    TimerPeriod,        // the 1 ms timer-period grant
    ProcessSpawn,       // starting a child process
    ProcessReap,        // a killed child's end, which then is not seen within the wait for it
    SerialOpen,         // opening a serial port's device
    SerialConfigure,    // applying a serial port's line settings
    SerialRead,         // reading from a serial port
    SerialWrite,        // writing to a serial port
    SerialFlush,        // waiting for a serial port's output to drain
    SerialModemLines,   // raising or dropping DTR or RTS
    FileRemove,         // deleting a file
    FileTruncate,       // opening a file for writing and cutting it to length 0
    FileLength,         // asking for a file's length
};

inline constexpr std::size_t fault_op_count = static_cast<std::size_t>(FaultOp::FileLength) + 1;

// While alive, the next `times` calls of `op` (every call by default) fail with `error_code`
// (an errno value on Linux). Nested faults on the same operation stack: the inner one wins until
// it ends, then the outer one is back with the calls it had left. Any thread may trigger it.
class ScopedFault {
public:
    static constexpr std::int64_t all = -1;

    ScopedFault(FaultOp op, int error_code, std::int64_t times = all);
    ~ScopedFault();
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;

    // How many calls this fault has made fail so far (read it while it is the innermost one).
    [[nodiscard]] std::int64_t hits() const;

private:
    FaultOp op_;
    std::int64_t saved_remaining_;
    int saved_code_;
    std::int64_t saved_hits_;
};

namespace detail {
inline std::atomic<int> armed_faults{0};
std::optional<int> take_fault_slow(FaultOp op);
}  // namespace detail

// Called by an implementation just before the OS call: the error code to fail with, if armed.
inline std::optional<int> injected_fault(FaultOp op) {
    if (detail::armed_faults.load(std::memory_order_relaxed) == 0) [[likely]] {
        return std::nullopt;
    }
    return detail::take_fault_slow(op);
}

}  // namespace vokta::platform
