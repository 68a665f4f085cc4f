#include "desktop/bridge/serial_diag/cursor_census.hpp"

#include <array>
#include <cstddef>

#include "common/time.hpp"
#include "platform/clock.hpp"

namespace vokta::serial_diag {

namespace {

constexpr std::size_t census_counter_count = 16;

// The counters and their readings side by side, so every per-counter step is one loop.
constexpr std::array<std::uint64_t CursorCensus::*, census_counter_count> census_readings{
    &CursorCensus::motion_in,
    &CursorCensus::generated,
    &CursorCensus::skipped_no_route,
    &CursorCensus::skipped_absent,
    &CursorCensus::folded_outbox,
    &CursorCensus::offered_writer,
    &CursorCensus::folded_writer,
    &CursorCensus::overflow_writer,
    &CursorCensus::completed_ok,
    &CursorCensus::failed,
    &CursorCensus::ticks,
    &CursorCensus::skipped_unchanged,
    &CursorCensus::generated_by_tick,
    &CursorCensus::edge_show,
    &CursorCensus::edge_hide,
    &CursorCensus::edge_flash,
};
constexpr std::array<std::atomic<std::uint64_t> CursorCensusCounters::*, census_counter_count> census_atomics{
    &CursorCensusCounters::motion_in,
    &CursorCensusCounters::generated,
    &CursorCensusCounters::skipped_no_route,
    &CursorCensusCounters::skipped_absent,
    &CursorCensusCounters::folded_outbox,
    &CursorCensusCounters::offered_writer,
    &CursorCensusCounters::folded_writer,
    &CursorCensusCounters::overflow_writer,
    &CursorCensusCounters::completed_ok,
    &CursorCensusCounters::failed,
    &CursorCensusCounters::ticks,
    &CursorCensusCounters::skipped_unchanged,
    &CursorCensusCounters::generated_by_tick,
    &CursorCensusCounters::edge_show,
    &CursorCensusCounters::edge_hide,
    &CursorCensusCounters::edge_flash,
};

CensusBalance balance(std::uint64_t lhs, std::uint64_t rhs, bool with_balanced) {
    return CensusBalance{.lhs = lhs,
                         .rhs = rhs,
                         .delta = static_cast<std::int64_t>(lhs - rhs),
                         .balanced = with_balanced ? std::optional(lhs == rhs) : std::nullopt};
}

}  // namespace

CursorCensus CursorCensusCounters::snapshot() const {
    CursorCensus reading;
    for (std::size_t i = 0; i < census_counter_count; ++i) {
        reading.*census_readings[i] = (this->*census_atomics[i]).load(std::memory_order_relaxed);
    }
    return reading;
}

CursorCensusCounters& cursor_census() {
    static CursorCensusCounters counters;
    return counters;
}

CursorCensus census_increase(const CursorCensus& now, const CursorCensus& baseline) {
    CursorCensus increase;
    for (const auto reading : census_readings) {
        increase.*reading = now.*reading > baseline.*reading ? now.*reading - baseline.*reading : 0;
    }
    return increase;
}

CursorConservation cursor_conservation(const CursorCensus& census, std::uint64_t pending_at_end, bool with_balanced) {
    const auto& c = census;
    return CursorConservation{
        .pending_at_end = pending_at_end,
        .generation = balance(c.generated, c.skipped_no_route + c.skipped_absent + c.folded_outbox + c.offered_writer,
                              with_balanced),
        .writer = balance(c.offered_writer,
                          c.completed_ok + c.failed + c.folded_writer + c.overflow_writer + pending_at_end,
                          with_balanced),
    };
}

void CensusNote::note(CursorCensusCounters& census, std::uint64_t motion_in, std::uint64_t generated, SteadyTime now) {
    if (motion_in != 0) {
        census.motion_in.fetch_add(motion_in, std::memory_order_relaxed);
    }
    if (generated != 0) {
        census.generated.fetch_add(generated, std::memory_order_relaxed);
    }
    const auto offered = census.offered_writer.load(std::memory_order_relaxed);
    const std::scoped_lock lock(mutex_);
    noted_ = Noted{offered, now};
}

CensusNoteStatus CensusNote::status(const CursorCensusCounters& census, SteadyTime now) const {
    const auto offered = census.offered_writer.load(std::memory_order_relaxed);
    const std::scoped_lock lock(mutex_);
    if (!noted_) {
        return {};
    }
    return CensusNoteStatus{.noted = true,
                            .since_note_ms = common::elapsed_ms(noted_->at, now),
                            .offered_since_note = offered > noted_->offered};
}

CensusNote& census_note() {
    static CensusNote note;
    return note;
}

void note_cursor_census(std::uint64_t motion_in, std::uint64_t generated) {
    census_note().note(cursor_census(), motion_in, generated, platform::system_monotonic_clock().now());
}

CensusNoteStatus census_note_status() {
    return census_note().status(cursor_census(), platform::system_monotonic_clock().now());
}

}  // namespace vokta::serial_diag
