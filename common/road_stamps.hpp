#pragma once
// Where one input event is on its way to the phone: each hand-off between the threads of the
// road stamps the steady clock into a board that the road benchmark reads. Nothing is stamped
// until a board is installed, so on the road a stamp is one relaxed load and a branch. Each hop
// keeps its first stamp since the reader cleared the board, which follows one event at a time,
// and its latest stamp, which tells the reader when the road has gone quiet.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vokta::road_stamps {

// In road order.
enum class Hop : std::uint8_t {
    raw_read,           // the window system's reader took the raw event off its connection
    worker_took,        // the native input worker took it from its inbox
    queue_pushed,       // its record went into the engine input queue
    engine_woken,       // the engine thread came back from its wait
    record_taken,       // the engine drained a record
    report_built,       // the finger table handed a touch report to the output sink
    hid_handed,         // the report went into the HID worker's inbox
    hid_woken,          // the HID worker came back from its wait
    transfer_started,   // the HID worker began the report's transfer
    transfer_returned,  // the transfer came back to the HID worker
};
inline constexpr std::size_t hop_count = 10;

constexpr std::string_view hop_name(Hop hop) {
    constexpr std::array<std::string_view, hop_count> names = {"raw_read",         "worker_took",  "queue_pushed",
                                                               "engine_woken",     "record_taken", "report_built",
                                                               "hid_handed",       "hid_woken",    "transfer_started",
                                                               "transfer_returned"};
    return names[static_cast<std::size_t>(hop)];
}

// Plain lock-free atomics, so a board may lie in memory shared with another process. Times are
// nanoseconds of the steady clock's epoch, 0 until stamped.
struct Board {
    std::array<std::atomic<std::int64_t>, hop_count> first{};
    std::array<std::atomic<std::int64_t>, hop_count> latest{};

    // Forgets the first stamps; the latest ones stay.
    void clear() {
        for (auto& at : first) at.store(0, std::memory_order_relaxed);
    }
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

namespace detail {
inline std::atomic<Board*> installed{nullptr};
}  // namespace detail

// Before the road's threads start; the board must outlive them.
inline void install(Board* board) { detail::installed.store(board, std::memory_order_relaxed); }

inline void stamp(Hop hop) {
    Board* const board = detail::installed.load(std::memory_order_relaxed);
    if (board == nullptr) [[likely]] {
        return;
    }
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    const auto index = static_cast<std::size_t>(hop);
    std::int64_t unset = 0;
    board->first[index].compare_exchange_strong(unset, now, std::memory_order_relaxed);
    board->latest[index].store(now, std::memory_order_relaxed);
}

}  // namespace vokta::road_stamps
