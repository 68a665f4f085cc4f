#include "desktop/bridge/serial_diag/cursor_census.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::serial_diag {
namespace {

using namespace std::chrono_literals;

TEST(CursorCensusReading, ReportsTheSixteenCountersUnderTheirNamesInOrder) {
    CursorCensusCounters counters;
    std::uint64_t value = 1;
    for (auto* counter :
         {&counters.motion_in, &counters.generated, &counters.skipped_no_route, &counters.skipped_absent,
          &counters.folded_outbox, &counters.offered_writer, &counters.folded_writer, &counters.overflow_writer,
          &counters.completed_ok, &counters.failed, &counters.ticks, &counters.skipped_unchanged,
          &counters.generated_by_tick, &counters.edge_show, &counters.edge_hide, &counters.edge_flash}) {
        counter->store(value++);
    }
    EXPECT_EQ(json::encode_text(counters.snapshot()),
              R"({"motionIn":1,"generated":2,"skippedNoRoute":3,"skippedAbsent":4,"foldedOutbox":5,)"
              R"("offeredWriter":6,"foldedWriter":7,"overflowWriter":8,"completedOk":9,"failed":10,"ticks":11,)"
              R"("skippedUnchanged":12,"generatedByTick":13,"edgeShow":14,"edgeHide":15,"edgeFlash":16})");
}

TEST(CursorCensusIncrease, EachCounterGainsOnItsOwnAndNeverBelowZero) {
    const CursorCensus baseline{.motion_in = 10, .generated = 5, .completed_ok = 7, .edge_flash = 2};
    const CursorCensus now{.motion_in = 14, .generated = 3, .completed_ok = 7, .ticks = 9, .edge_flash = 3};
    EXPECT_EQ(census_increase(now, baseline), (CursorCensus{.motion_in = 4, .ticks = 9, .edge_flash = 1}));
}

struct ConservationCase {
    std::string name;
    CursorCensus census;
    std::uint64_t pending = 0;
    CensusBalance generation;
    CensusBalance writer;
};

TEST(CursorConservationBalances, EveryPacketBuiltAndOfferedIsAccountedFor) {
    const std::vector<ConservationCase> cases{
        {"nothing yet", {}, 0, {0, 0, 0, true}, {0, 0, 0, true}},
        {"every fate once",
         {.generated = 10,
          .skipped_no_route = 1,
          .skipped_absent = 2,
          .folded_outbox = 3,
          .offered_writer = 4,
          .folded_writer = 1,
          .overflow_writer = 1,
          .completed_ok = 1,
          .failed = 1},
         0,
         {10, 10, 0, true},
         {4, 4, 0, true}},
        // A packet still queued in the writer balances only with the queue counted.
        {"one still queued",
         {.generated = 3, .offered_writer = 3, .completed_ok = 2},
         1,
         {3, 3, 0, true},
         {3, 3, 0, true}},
        {"packets in flight",
         {.generated = 5, .offered_writer = 3, .completed_ok = 1},
         0,
         {5, 3, 2, false},
         {3, 1, 2, false}},
        // More fates than packets (counters read one by one while packets flow) give a negative delta.
        {"fates ahead of offers",
         {.generated = 1, .folded_outbox = 3, .offered_writer = 1, .completed_ok = 2},
         0,
         {1, 4, -3, false},
         {1, 2, -1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto balances = cursor_conservation(c.census, c.pending, true);
        EXPECT_EQ(balances, (CursorConservation{c.pending, c.generation, c.writer}));
        auto without = c.generation;
        without.balanced.reset();
        EXPECT_EQ(cursor_conservation(c.census, c.pending, false).generation, without);
    }
}

TEST(CursorConservationBalances, JsonFormWithAndWithoutTheBalancedFlags) {
    const CursorCensus census{.generated = 2, .offered_writer = 2, .completed_ok = 1};
    EXPECT_EQ(json::encode_text(cursor_conservation(census, 1, true)),
              R"({"pendingAtEnd":1,"generation":{"lhs":2,"rhs":2,"delta":0,"balanced":true},)"
              R"("writer":{"lhs":2,"rhs":2,"delta":0,"balanced":true}})");
    EXPECT_EQ(json::encode_text(cursor_conservation(census, 0, false)),
              R"({"pendingAtEnd":0,"generation":{"lhs":2,"rhs":2,"delta":0,"balanced":null},)"
              R"("writer":{"lhs":2,"rhs":1,"delta":1,"balanced":null}})");
}

TEST(CensusNoteStatus, TellsWhetherTheWriterWasOfferedPacketsSinceTheWebAppLastCounted) {
    CursorCensusCounters census;
    CensusNote note;
    const SteadyTime start{100s};
    EXPECT_EQ(note.status(census, start), (CensusNoteStatus{false, 0, false}));

    census.offered_writer = 4;
    note.note(census, 30, 2, start);
    EXPECT_EQ(census.motion_in, 30U);
    EXPECT_EQ(census.generated, 2U);
    EXPECT_EQ(note.status(census, start + 1500ms), (CensusNoteStatus{true, 1500, false}));

    census.offered_writer = 5;
    EXPECT_EQ(note.status(census, start + 2s), (CensusNoteStatus{true, 2000, true}));

    // Counts of nothing still move the note on.
    note.note(census, 0, 0, start + 3s);
    EXPECT_EQ(census.motion_in, 30U);
    EXPECT_EQ(census.generated, 2U);
    EXPECT_EQ(note.status(census, start + 3s), (CensusNoteStatus{true, 0, false}));
    EXPECT_EQ(json::encode_text(note.status(census, start + 3250ms)),
              R"({"noted":true,"sinceNoteMs":250,"offeredSinceNote":false})");
}

}  // namespace
}  // namespace vokta::serial_diag
