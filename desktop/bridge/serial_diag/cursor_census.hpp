#pragma once
// The cursor census: sixteen counters that follow every app cursor packet of the process from
// the pointer motion behind it to its fate (sent, folded, dropped, refused), whichever route and
// link carried it. They are never reset; readers keep a baseline and take differences, and two
// balances check that every packet is accounted for.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::serial_diag {

using SteadyTime = std::chrono::steady_clock::time_point;

// A reading of the counters, in the order the diagnostics report them.
struct CursorCensus {
    std::uint64_t motion_in = 0;          // pointer motion events the web app reported
    std::uint64_t generated = 0;          // cursor packets built
    std::uint64_t skipped_no_route = 0;   // no live target for the packet
    std::uint64_t skipped_absent = 0;     // the bridge route's sender was closed or gone
    std::uint64_t folded_outbox = 0;      // replaced in the bridge's latest-wins outbox
    std::uint64_t offered_writer = 0;     // accepted by the serial writer's queue
    std::uint64_t folded_writer = 0;      // replaced in the writer's cursor queue
    std::uint64_t overflow_writer = 0;    // refused because the writer's cursor queue was full
    std::uint64_t completed_ok = 0;       // written
    std::uint64_t failed = 0;             // in writes that failed
    std::uint64_t ticks = 0;              // pending positions the cursor stream handled
    std::uint64_t skipped_unchanged = 0;  // pending positions equal to the last one sent
    std::uint64_t generated_by_tick = 0;  // packets the stream built for a pending position
    std::uint64_t edge_show = 0;
    std::uint64_t edge_hide = 0;
    std::uint64_t edge_flash = 0;
    friend bool operator==(const CursorCensus&, const CursorCensus&) = default;
};

struct CursorCensusCounters {
    std::atomic<std::uint64_t> motion_in{0};
    std::atomic<std::uint64_t> generated{0};
    std::atomic<std::uint64_t> skipped_no_route{0};
    std::atomic<std::uint64_t> skipped_absent{0};
    std::atomic<std::uint64_t> folded_outbox{0};
    std::atomic<std::uint64_t> offered_writer{0};
    std::atomic<std::uint64_t> folded_writer{0};
    std::atomic<std::uint64_t> overflow_writer{0};
    std::atomic<std::uint64_t> completed_ok{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<std::uint64_t> ticks{0};
    std::atomic<std::uint64_t> skipped_unchanged{0};
    std::atomic<std::uint64_t> generated_by_tick{0};
    std::atomic<std::uint64_t> edge_show{0};
    std::atomic<std::uint64_t> edge_hide{0};
    std::atomic<std::uint64_t> edge_flash{0};

    // One counter after the other, so packets in flight may unbalance the reading.
    [[nodiscard]] CursorCensus snapshot() const;
};

CursorCensusCounters& cursor_census();

// What each counter gained since `baseline`; a counter below its baseline gained 0.
CursorCensus census_increase(const CursorCensus& now, const CursorCensus& baseline);

// One balance: what went in (lhs) against what came out (rhs). The samples of a diagnostics
// session, read while packets are in flight, carry no `balanced` verdict.
struct CensusBalance {
    std::uint64_t lhs = 0;
    std::uint64_t rhs = 0;
    std::int64_t delta = 0;
    std::optional<bool> balanced;
    friend bool operator==(const CensusBalance&, const CensusBalance&) = default;
};

// generation: every packet built was skipped, folded in the outbox or offered to the writer.
// writer: every packet offered was written, failed, folded, refused, or still waits in the
// writer's cursor queue (`pending_at_end`).
struct CursorConservation {
    std::uint64_t pending_at_end = 0;
    CensusBalance generation;
    CensusBalance writer;
    friend bool operator==(const CursorConservation&, const CursorConservation&) = default;
};

CursorConservation cursor_conservation(const CursorCensus& census, std::uint64_t pending_at_end, bool with_balanced);

// When the web app last reported its pointer motion, and how far the writer's offers had come
// then: the diagnostics page tells a mapping window that stopped counting from a cursor path that
// stopped moving.
struct CensusNoteStatus {
    bool noted = false;
    std::uint64_t since_note_ms = 0;
    // The writer was offered cursor packets since the note.
    bool offered_since_note = false;
    friend bool operator==(const CensusNoteStatus&, const CensusNoteStatus&) = default;
};

class CensusNote {
public:
    // Adds the web app's counts (the ones above 0) and notes the writer's offers now.
    void note(CursorCensusCounters& census, std::uint64_t motion_in, std::uint64_t generated, SteadyTime now);
    [[nodiscard]] CensusNoteStatus status(const CursorCensusCounters& census, SteadyTime now) const;

private:
    struct Noted {
        std::uint64_t offered = 0;
        SteadyTime at;
    };
    mutable std::mutex mutex_;
    std::optional<Noted> noted_;
};

CensusNote& census_note();

// The process's census and note, at the system's monotonic time.
void note_cursor_census(std::uint64_t motion_in, std::uint64_t generated);
CensusNoteStatus census_note_status();

}  // namespace vokta::serial_diag

template <>
struct vokta::json::Record<vokta::serial_diag::CursorCensus> {
    using T = vokta::serial_diag::CursorCensus;
    static constexpr std::string_view name = "CursorCensus";
    static constexpr auto fields = std::tuple{
        field("motionIn", &T::motion_in),
        field("generated", &T::generated),
        field("skippedNoRoute", &T::skipped_no_route),
        field("skippedAbsent", &T::skipped_absent),
        field("foldedOutbox", &T::folded_outbox),
        field("offeredWriter", &T::offered_writer),
        field("foldedWriter", &T::folded_writer),
        field("overflowWriter", &T::overflow_writer),
        field("completedOk", &T::completed_ok),
        field("failed", &T::failed),
        field("ticks", &T::ticks),
        field("skippedUnchanged", &T::skipped_unchanged),
        field("generatedByTick", &T::generated_by_tick),
        field("edgeShow", &T::edge_show),
        field("edgeHide", &T::edge_hide),
        field("edgeFlash", &T::edge_flash),
    };
};

template <>
struct vokta::json::Record<vokta::serial_diag::CensusBalance> {
    using T = vokta::serial_diag::CensusBalance;
    static constexpr std::string_view name = "CensusBalance";
    static constexpr auto fields = std::tuple{
        field("lhs", &T::lhs),
        field("rhs", &T::rhs),
        field("delta", &T::delta),
        field("balanced", &T::balanced),
    };
};

template <>
struct vokta::json::Record<vokta::serial_diag::CursorConservation> {
    using T = vokta::serial_diag::CursorConservation;
    static constexpr std::string_view name = "CursorConservation";
    static constexpr auto fields = std::tuple{
        field("pendingAtEnd", &T::pending_at_end),
        field("generation", &T::generation),
        field("writer", &T::writer),
    };
};

template <>
struct vokta::json::Record<vokta::serial_diag::CensusNoteStatus> {
    using T = vokta::serial_diag::CensusNoteStatus;
    static constexpr std::string_view name = "CensusNoteStatus";
    static constexpr auto fields = std::tuple{
        field("noted", &T::noted),
        field("sinceNoteMs", &T::since_note_ms),
        field("offeredSinceNote", &T::offered_since_note),
    };
};
