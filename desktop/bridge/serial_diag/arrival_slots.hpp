#pragma once
// Where the phone's arrival reports wait for the diagnostics: the latest continuous report, taken
// by the next diagnostics sample, and the report of a requested run, which the diagnostics
// session waits for at its end. A later report replaces an earlier one of its slot; nothing
// queues.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "desktop/bridge/serial_diag/arrival_report.hpp"

namespace vokta::serial_diag {

// Each slot has its own lock and neither is held while the other is taken.
class ArrivalSlots {
public:
    // False, with both slots unchanged, when the text is not a report. A run report wakes every
    // thread waiting for one.
    bool accept(std::string_view text);
    void clear();
    // The latest report, leaving its slot empty.
    std::optional<PhoneCursorArrival> take_latest();
    // Waits until the run slot holds a report whose requestId and runId both equal `id`, or the
    // time-out passed. A matching report is taken out; one that does not match is discarded.
    std::optional<PhoneCursorArrival> await_run_report(std::string_view id, std::chrono::nanoseconds timeout);
    // Threads asleep in await_run_report right now.
    [[nodiscard]] std::size_t waiting() const;

private:
    std::mutex latest_mutex_;
    std::optional<PhoneCursorArrival> latest_;

    mutable std::mutex run_mutex_;
    std::optional<PhoneCursorArrival> run_;
    std::size_t waiting_ = 0;
    // Moves on whenever a run report is stored; waiters read it under `run_mutex_`.
    std::atomic<std::uint32_t> run_signal_{0};
};

ArrivalSlots& arrival_slots();

// The process's slots.
bool accept_arrival_report(std::string_view text);
void clear_arrival_reports();
std::optional<PhoneCursorArrival> take_latest_arrival();
std::optional<PhoneCursorArrival> await_run_report(std::string_view id, std::chrono::nanoseconds timeout);

}  // namespace vokta::serial_diag
