#include "common/road_stamps.hpp"

#include <gtest/gtest.h>

namespace vokta::road_stamps {
namespace {

std::int64_t first(const Board& board, Hop hop) { return board.first[static_cast<std::size_t>(hop)].load(); }
std::int64_t latest(const Board& board, Hop hop) { return board.latest[static_cast<std::size_t>(hop)].load(); }

// One event at a time: the first stamp of a hop since the reader cleared the board stays that
// event's, whatever the road does after it; the latest follows the road.
TEST(RoadStamps, KeepTheFirstStampSinceClearedAndTheLatest) {
    Board board;
    stamp(Hop::queue_pushed);
    EXPECT_EQ(first(board, Hop::queue_pushed), 0) << "nothing is stamped before a board is installed";

    install(&board);
    stamp(Hop::queue_pushed);
    const std::int64_t pushed = first(board, Hop::queue_pushed);
    EXPECT_GT(pushed, 0);
    stamp(Hop::queue_pushed);
    EXPECT_EQ(first(board, Hop::queue_pushed), pushed);
    EXPECT_GE(latest(board, Hop::queue_pushed), pushed);
    EXPECT_EQ(first(board, Hop::engine_woken), 0) << "other hops are untouched";

    board.clear();
    EXPECT_EQ(first(board, Hop::queue_pushed), 0);
    EXPECT_GE(latest(board, Hop::queue_pushed), pushed) << "clearing keeps the latest stamps";
    stamp(Hop::queue_pushed);
    EXPECT_EQ(first(board, Hop::queue_pushed), latest(board, Hop::queue_pushed)) << "a new event's first stamp";
    install(nullptr);
}

}  // namespace
}  // namespace vokta::road_stamps
