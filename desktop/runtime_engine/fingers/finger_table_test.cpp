#include "desktop/runtime_engine/fingers/finger_table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/fingers/finger_drops.hpp"
#include "desktop/runtime_engine/fingers/testing/recording_touch_sink.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

using testing::Bytes;
using testing::RecordingTouchSink;
using namespace std::chrono_literals;

Bytes single(bool tip, std::uint8_t id, std::uint32_t x, std::uint32_t y, std::uint8_t count) {
    Bytes out{static_cast<std::uint8_t>(tip ? 1 : 0), id};
    for (std::uint32_t v : {x, y}) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
        }
    }
    out.push_back(count);
    return out;
}

class FingerTableTest : public ::testing::Test {
protected:
    FingerTable make(bool high_slots = false) {
        return FingerTable(sink, {.three_touch_compat = true, .aiming_high_slots = high_slots, .clock = &clock});
    }

    std::shared_ptr<RecordingTouchSink> sink = std::make_shared<RecordingTouchSink>();
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(1h)};
    FingerTable table = make();
};

TEST_F(FingerTableTest, PlaceMoveAndLiftSendByteExactReports) {
    EXPECT_EQ(table.place(1, 50, 50), 0U);
    EXPECT_EQ(table.place(2, 25, 75), 1U);
    EXPECT_TRUE(table.move_contact(2, PercentPoint{10, 10}, false, no_slot));
    EXPECT_TRUE(table.lift(1, std::nullopt, false, no_slot));

    EXPECT_EQ(sink->touch_reports(), (std::vector<Bytes>{
                                         single(true, 0, 16384, 16384, 1),
                                         // the new contact, then the held one with the new count
                                         single(true, 1, 8192, 24575, 2),
                                         single(true, 0, 16384, 16384, 2),
                                         // a move re-sends nothing else
                                         single(true, 1, 3277, 3277, 2),
                                         single(false, 0, 16384, 16384, 1),
                                         single(true, 1, 3277, 3277, 1),
                                     }));
    EXPECT_FALSE(table.slot(0).down);
    EXPECT_EQ(table.slot(1).position, (PercentPoint{10, 10}));
}

TEST_F(FingerTableTest, CoordinatesRoundHalfAwayAndClampWithinBounds) {
    struct Case {
        double x, y;
        std::uint32_t want_x, want_y;
    };
    const std::vector<Case> cases = {
        {-1, 101, 0, 32767},  // the bounds are inclusive
        {50, 50, 16384, 16384}, {100, 0, 32767, 0}, {100.5, -0.5, 32767, 0}, {33.3, 66.6, 10911, 21823},
    };
    for (const Case& c : cases) {
        sink->clear_calls();
        ASSERT_EQ(table.place(1, c.x, c.y), 0U) << c.x << "," << c.y;
        EXPECT_EQ(sink->touch_reports(), std::vector<Bytes>{single(true, 0, c.want_x, c.want_y, 1)})
            << c.x << "," << c.y;
        table.release_all();
    }
}

TEST_F(FingerTableTest, PositionsOutsideTheBoundsAreRefusedSilently) {
    reset_finger_drops();
    log::testing::CapturedLog captured;
    for (auto [x, y] : std::vector<std::pair<double, double>>{
             {101.0001, 50}, {50, -1.0001}, {std::nan(""), 50}, {50, std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(table.place(1, x, y), no_slot) << x << "," << y;
    }
    EXPECT_TRUE(sink->calls().empty());
    EXPECT_EQ(finger_drops(), 0U);
    EXPECT_TRUE(captured.events().empty());
}

TEST_F(FingerTableTest, OrientationsMapTheSurface) {
    struct Case {
        std::uint8_t rotation;
        std::uint32_t want_x, want_y;
    };
    // (10, 20) in each quarter-turn.
    const std::vector<Case> cases = {{0, 3277, 6553}, {1, 29490, 26214}, {2, 6553, 29490}, {3, 26214, 3277}};
    for (const Case& c : cases) {
        sink->clear_calls();
        ASSERT_TRUE(table.set_orientation(c.rotation));
        ASSERT_EQ(table.place(1, 10, 20), 0U);
        EXPECT_EQ(sink->touch_reports(), std::vector<Bytes>{single(true, 0, c.want_x, c.want_y, 1)}) << int{c.rotation};
        table.release_all();
    }
}

TEST_F(FingerTableTest, BadOrientationsAndTransformsLeaveThePreviousInForce) {
    ASSERT_TRUE(table.set_orientation(2));
    EXPECT_FALSE(table.set_orientation(4));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(table.set_transform(AffineMatrix{1, 0, std::nan(""), 0, 1, 0}));
    EXPECT_FALSE(table.set_transform(AffineMatrix{1, 0, 0, 0, inf, 0}));
    // Finite entries whose products overflow on the surface's corners.
    EXPECT_FALSE(table.set_transform(AffineMatrix{1e307, 1e307, 0, 0, 1, 0}));
    ASSERT_EQ(table.place(1, 10, 20), 0U);
    EXPECT_EQ(sink->touch_reports().back(), single(true, 0, 6553, 29490, 1));
    table.release_all();

    // A matrix wins over the rotation until it is cleared.
    sink->clear_calls();
    ASSERT_TRUE(table.set_transform(AffineMatrix{0.5, 0, 10, 0, 0.5, 20}));
    ASSERT_EQ(table.place(1, 10, 20), 0U);
    ASSERT_TRUE(table.set_transform(std::nullopt));
    ASSERT_EQ(table.place(2, 10, 20), 1U);
    EXPECT_EQ(sink->touch_reports().front(), single(true, 0, 4915, 9830, 1));
    EXPECT_EQ(sink->touch_reports()[1], single(true, 1, 6553, 29490, 2));
}

TEST_F(FingerTableTest, EleventhContactIsRefusedAndCountedAsDrop) {
    reset_finger_drops();
    for (std::uint32_t i = 0; i < 10; ++i) {
        ASSERT_EQ(table.place(100 + i, 5.0 * i, 5), i);
    }
    log::testing::CapturedLog captured;
    sink->clear_calls();
    EXPECT_EQ(table.place(200, 50, 50), no_slot);
    EXPECT_EQ(finger_drops(), 1U);
    ASSERT_TRUE(captured.find("all fingers are currently occupied"));
    EXPECT_EQ(captured.find("all fingers are currently occupied")->level, log::Level::Error);
    EXPECT_TRUE(sink->calls().empty());
}

TEST_F(FingerTableTest, StickyOwnerGetsItsSlotBackFor5000Ms) {
    table.register_owner(1, SlotPolicy::sticky);
    ASSERT_EQ(table.place(5, 10, 10), 0U);
    ASSERT_EQ(table.place(6, 10, 10), 1U);
    ASSERT_EQ(table.place(1, 10, 10), 2U);
    EXPECT_EQ(table.reservation(2).state, ReservationState::held);
    table.lift(5, std::nullopt, false, no_slot);
    table.lift(1, std::nullopt, false, no_slot);
    EXPECT_EQ(table.reservation(2).state, ReservationState::timed);

    clock.advance(4999ms);
    EXPECT_EQ(table.place(1, 20, 20), 2U) << "its own slot, though slot 0 is free";
    table.lift(1, std::nullopt, false, no_slot);

    clock.advance(5000ms);
    EXPECT_EQ(table.place(7, 10, 10), 0U);
    EXPECT_EQ(table.place(8, 10, 10), 2U) << "expired at this placement";
    EXPECT_EQ(table.reservation(2).state, ReservationState::none);
}

TEST_F(FingerTableTest, PressureTakesTheEarliestExpiringTimedSlot) {
    struct Case {
        const char* name;
        SlotPolicy policy;
        std::chrono::milliseconds second_lift_delay;
        ReservationState want_state;
    };
    const std::vector<Case> cases = {
        {"free owner, earlier expiry wins", SlotPolicy::free, 10ms, ReservationState::none},
        {"equal expiry, lower slot wins", SlotPolicy::free, 0ms, ReservationState::none},
        {"sticky owner keeps it", SlotPolicy::sticky, 10ms, ReservationState::held},
    };
    for (const Case& c : cases) {
        FingerTable fingers = make();
        fingers.register_owner(1, SlotPolicy::sticky);
        fingers.register_owner(2, SlotPolicy::sticky);
        fingers.register_owner(20, c.policy);
        // Slot 1 expires first unless the lifts happen at the same instant.
        ASSERT_EQ(fingers.place(2, 10, 10), 0U);
        ASSERT_EQ(fingers.place(1, 10, 10), 1U);
        fingers.lift(1, std::nullopt, false, no_slot);
        clock.advance(c.second_lift_delay);
        fingers.lift(2, std::nullopt, false, no_slot);
        for (std::uint32_t i = 2; i < 10; ++i) {
            ASSERT_EQ(fingers.place(100 + i, 10, 10), i);
        }
        log::testing::CapturedLog captured;
        const std::uint32_t want = c.second_lift_delay == 0ms ? 0U : 1U;
        EXPECT_EQ(fingers.place(20, 30, 30), want) << c.name;
        EXPECT_EQ(fingers.reservation(want).state, c.want_state) << c.name;
        const auto preempted = captured.find("contact slot reservation preempted under pressure");
        ASSERT_TRUE(preempted) << c.name;
        EXPECT_EQ(preempted->field("slot"), std::to_string(want));
        EXPECT_EQ(preempted->field("from"), want == 0 ? "2" : "1");
        EXPECT_EQ(preempted->field("to"), "20");
    }
}

TEST_F(FingerTableTest, PinnedOwnerUsesOnlyItsPair) {
    reset_finger_drops();
    table.register_owner(9, SlotPolicy::pinned);
    EXPECT_EQ(table.pin_pair(9), 2U);
    EXPECT_EQ(table.place(9, 10, 10), 0U);
    EXPECT_EQ(table.place(9, 20, 20, 0), 1U);
    EXPECT_EQ(table.place(9, 30, 30), no_slot);
    EXPECT_EQ(finger_drops(), 1U);
    EXPECT_EQ(table.place(4, 30, 30), 2U) << "slots outside the pair stay available";

    // Lifts keep the pins; avoiding the only free pinned slot leaves nothing.
    table.lift(9, std::nullopt, true, 1);
    EXPECT_EQ(table.reservation(1).state, ReservationState::held);
    EXPECT_EQ(table.place(9, 30, 30, 1), no_slot);
    EXPECT_EQ(table.place(9, 30, 30), 1U);
}

TEST_F(FingerTableTest, HighSlotsPinFromTheTop) {
    FingerTable fingers = make(true);
    fingers.register_owner(9, SlotPolicy::pinned);
    ASSERT_EQ(fingers.place(4, 10, 10), 0U);
    EXPECT_EQ(fingers.pin_pair(9), 2U);
    EXPECT_EQ(fingers.reservation(9).owner, 9U);
    EXPECT_EQ(fingers.reservation(8).state, ReservationState::held);
    EXPECT_EQ(fingers.place(9, 10, 10), 8U);

    // With every other slot taken the pair is short.
    FingerTable crowded = make(false);
    for (std::uint32_t i = 0; i < 9; ++i) {
        ASSERT_EQ(crowded.place(100 + i, 10, 10), i);
    }
    EXPECT_EQ(crowded.pin_pair(9), 1U);
    crowded.reset_reservations();
    EXPECT_EQ(crowded.reservation(9).state, ReservationState::none);
}

TEST_F(FingerTableTest, LiftBySlotOrByOwner) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    ASSERT_EQ(table.place(2, 20, 20), 1U);
    ASSERT_EQ(table.place(1, 30, 30), 2U);

    EXPECT_TRUE(table.lift(99, std::nullopt, true, 1)) << "by slot, whatever the owner";
    EXPECT_FALSE(table.lift(99, std::nullopt, false, no_slot));
    sink->clear_calls();
    EXPECT_TRUE(table.lift(1, PercentPoint{40, 40}, false, no_slot));
    EXPECT_EQ(sink->touch_reports(), (std::vector<Bytes>{
                                         single(false, 0, 13107, 13107, 1),
                                         single(true, 2, 9830, 9830, 1),
                                         single(false, 2, 13107, 13107, 0),
                                     }));
    EXPECT_FALSE(table.lift(1, std::nullopt, false, no_slot));
}

TEST_F(FingerTableTest, MoveOutsideTheBoundsLiftsTheContact) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    sink->clear_calls();
    EXPECT_TRUE(table.move_contact(1, PercentPoint{150, 10}, false, no_slot));
    EXPECT_EQ(sink->touch_reports(), std::vector<Bytes>{single(false, 0, 3277, 3277, 0)});
    EXPECT_FALSE(table.slot(0).down);
    EXPECT_FALSE(table.move_contact(1, std::nullopt, false, no_slot));
}

TEST_F(FingerTableTest, MoveWithoutPositionResendsTheContact) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    sink->clear_calls();
    EXPECT_TRUE(table.move_contact(7, std::nullopt, true, 0));
    EXPECT_EQ(sink->touch_reports(), std::vector<Bytes>{single(true, 0, 3277, 3277, 1)});
}

TEST_F(FingerTableTest, OrientationChangeResendsHeldContactsAndSkipsOutOfBounds) {
    ASSERT_EQ(table.place(1, 10, 20), 0U);
    ASSERT_EQ(table.place(2, 90, 50), 1U);
    ASSERT_TRUE(table.set_transform(AffineMatrix{1, 0, 15, 0, 1, 0}));  // slot 1 lands at 105
    sink->clear_calls();
    ASSERT_EQ(table.place(3, 50, 50), 2U);
    EXPECT_EQ(sink->touch_reports(), (std::vector<Bytes>{
                                         single(true, 2, 21299, 16384, 3),
                                         single(true, 0, 8192, 6553, 3),
                                     }));
    EXPECT_TRUE(table.slot(1).down) << "skipped, not lifted";
}

TEST_F(FingerTableTest, NonFiniteLiftStillLiftsAtTheLastSentCoordinates) {
    ASSERT_EQ(table.place(1, 10, 20), 0U);
    sink->clear_calls();
    EXPECT_TRUE(table.lift(1, PercentPoint{std::nan(""), 5}, false, no_slot));
    EXPECT_EQ(sink->touch_reports(), std::vector<Bytes>{single(false, 0, 3277, 6553, 0)});
}

TEST_F(FingerTableTest, ReleaseAllLiftsEverySlotInOrder) {
    ASSERT_EQ(table.place(1, 10, 10), 0U);
    ASSERT_EQ(table.place(2, 20, 20), 1U);
    sink->clear_calls();
    table.release_all();
    EXPECT_EQ(sink->touch_reports(), (std::vector<Bytes>{
                                         single(false, 0, 3277, 3277, 1),
                                         single(true, 1, 6553, 6553, 1),
                                         single(false, 1, 6553, 6553, 0),
                                     }));
    EXPECT_EQ(table.down_count(), 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
