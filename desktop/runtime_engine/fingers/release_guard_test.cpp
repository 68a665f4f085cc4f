#include "desktop/runtime_engine/fingers/release_guard.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/fingers/testing/recording_touch_sink.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

using testing::RecordingTouchSink;

class ReleaseGuardTest : public ::testing::Test {
protected:
    ReleaseGuardTest() { sink->set_session(5); }

    void place_four(bool ios) {
        FingerCell::Borrow fingers = cell->try_borrow();
        fingers->set_ios_mode(ios);
        for (std::uint32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(fingers->place(10 + i, 10, 10), i);
        }
        sink->clear_calls();
    }

    std::shared_ptr<RecordingTouchSink> sink = std::make_shared<RecordingTouchSink>();
    std::shared_ptr<FingerCell> cell = std::make_shared<FingerCell>(
        sink, FingerTableOptions{.three_touch_compat = false, .aiming_high_slots = false});
};

TEST_F(ReleaseGuardTest, LiftsInsideTheGuardLeaveInOneFrame) {
    place_four(true);
    ReleaseGuard guard = ReleaseGuard::begin(cell);
    for (std::uint64_t owner = 10; owner < 14; ++owner) {
        cell->try_borrow()->lift(owner, std::nullopt, false, no_slot);
    }
    EXPECT_TRUE(sink->ios_frames().empty());
    guard.finish();
    ASSERT_EQ(sink->ios_frames().size(), 1U);
    EXPECT_EQ(sink->ios_metas()[0].down_mask, 0);
    EXPECT_EQ(cell->try_borrow()->batch_depth(), 0U);

    // Finishing is once only; the drop after it does nothing more.
    guard.finish();
    EXPECT_EQ(sink->ios_frames().size(), 1U);
}

TEST_F(ReleaseGuardTest, DroppedGuardClosesTheBatch) {
    place_four(true);
    {
        const ReleaseGuard guard = ReleaseGuard::begin(cell);
    }
    EXPECT_EQ(sink->ios_frames().size(), 1U);
    EXPECT_EQ(cell->try_borrow()->down_count(), 0U);
}

TEST_F(ReleaseGuardTest, BeginOnABorrowedTableOpensNoBatch) {
    place_four(true);
    log::testing::CapturedLog captured;
    FingerCell::Borrow busy = cell->try_borrow();
    {
        const ReleaseGuard inert = ReleaseGuard::begin(cell);
    }
    EXPECT_TRUE(captured.find("iOS release guard could not borrow fingers; batch not opened"));
    EXPECT_EQ(busy->batch_depth(), 0U);
    EXPECT_TRUE(sink->calls().empty());
}

TEST_F(ReleaseGuardTest, GuardThatCannotReachTheTableFailsTheNextSessionCheck) {
    place_four(true);
    log::testing::CapturedLog captured;
    auto guard = std::make_optional(ReleaseGuard::begin(cell));
    {
        FingerCell::Borrow busy = cell->try_borrow();
        guard.reset();
        EXPECT_EQ(busy->batch_depth(), 1U);
    }
    EXPECT_EQ(sink->ios_failures(), std::vector<std::optional<std::uint64_t>>{5});
    EXPECT_TRUE(captured.find("iOS release guard could not borrow fingers; session fault latched"));

    FingerCell::Borrow fingers = cell->try_borrow();
    EXPECT_FALSE(fingers->ios_session_ready());
    EXPECT_EQ(fingers->batch_depth(), 0U);
    EXPECT_TRUE(fingers->fault_latched());
    const auto failed = captured.find("iOS submission failed; input blocked until reload");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->field("error"), "iOS release guard failed");
    EXPECT_EQ(fingers->down_count(), 0U);
}

TEST_F(ReleaseGuardTest, OutsideIosModeTheGuardDoesNothing) {
    place_four(false);
    {
        const ReleaseGuard guard = ReleaseGuard::begin(cell);
        cell->try_borrow()->lift(10, std::nullopt, false, no_slot);
        EXPECT_EQ(sink->touch_reports().size(), 4U) << "the lift and three re-sends go at once";
    }
    EXPECT_TRUE(sink->ios_frames().empty());
    EXPECT_EQ(cell->try_borrow()->batch_depth(), 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
