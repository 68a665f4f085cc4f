#pragma once
// The cursor frames of every bridge link in the process, as the diagnostics census reports
// them: how many the app cursor stream offered the writer and what became of them there. One
// set for the process, so a link replaced mid-session keeps adding to the same counts.
#include <atomic>
#include <cstdint>

namespace vokta::serial_link {

// A reading of the counters; every count only grows.
struct CursorCensus {
    std::uint64_t folded = 0;        // a latest-wins request replaced a queued one
    std::uint64_t overflow = 0;      // dropped because the cursor queue was full
    std::uint64_t completed_ok = 0;  // written
    std::uint64_t failed = 0;        // in failed batches
    std::uint64_t offered = 0;       // handed to the writer as cursor-class frames
    friend bool operator==(const CursorCensus&, const CursorCensus&) = default;
};

struct CursorCensusCounters {
    std::atomic<std::uint64_t> folded_writer{0};
    std::atomic<std::uint64_t> overflow_writer{0};
    std::atomic<std::uint64_t> completed_ok{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> offered_writer{0};

    [[nodiscard]] CursorCensus snapshot() const;
};

CursorCensusCounters& cursor_census();

}  // namespace vokta::serial_link
