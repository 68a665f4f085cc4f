#include "desktop/diagnostics/diag_session/diag_events.hpp"

#include <gtest/gtest.h>

namespace vokta::diag_session {
namespace {

io_trace::IoTraceRecord stop_record(std::uint64_t moves) {
    return io_trace::HidStopCancelRecord{moves, std::chrono::steady_clock::time_point{}};
}

// Events are kept only while a recording runs; a full channel drops and counts the newcomer and
// keeps what it holds, oldest first.
TEST(DiagEvents, KeepsEventsOnlyWhileOpenAndCountsWhatAFullChannelDrops) {
    post_event(stop_record(1));
    EXPECT_FALSE(recording_events());
    open_events();
    EXPECT_TRUE(recording_events());
    EXPECT_TRUE(take_events().empty()) << "nothing is kept while no recording runs";

    const auto dropped_before = dropped_events();
    for (std::uint64_t i = 0; i < diag_event_capacity + 3; ++i) post_event(stop_record(i));
    EXPECT_EQ(dropped_events() - dropped_before, 3U);
    const auto taken = take_events();
    ASSERT_EQ(taken.size(), diag_event_capacity);
    EXPECT_EQ(std::get<io_trace::HidStopCancelRecord>(taken.front()).moves, 0U);
    EXPECT_EQ(std::get<io_trace::HidStopCancelRecord>(taken.back()).moves, diag_event_capacity - 1);

    post_event(stop_record(7));
    close_events();
    EXPECT_FALSE(recording_events());
    post_event(stop_record(8));
    EXPECT_TRUE(take_events().empty()) << "closing forgets the rest and takes nothing more";
    EXPECT_EQ(dropped_events() - dropped_before, 3U);
}

}  // namespace
}  // namespace vokta::diag_session
