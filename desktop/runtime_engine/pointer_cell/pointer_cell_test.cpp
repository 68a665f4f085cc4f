#include "desktop/runtime_engine/pointer_cell/pointer_cell.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "desktop/runtime_engine/pointer_cell/process_clock.hpp"
#include "platform/event_wait.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::pointer_cell {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

TEST(PercentToHid, ClampsRoundsHalvesAwayAndTreatsNanAsZero) {
    struct Case {
        double percent;
        std::uint16_t hid;
    };
    const std::vector<Case> cases = {
        {0.0, 0},
        {50.0, 16384},  // 16383.5 rounds away from zero
        {100.0, 32767},
        {150.0, 32767},
        {-20.0, 0},
        {100.0000001, 32767},
        {std::numeric_limits<double>::infinity(), 32767},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {0.0015, 0},   // 0.49 units
        {0.0016, 1},   // 0.52 units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_to_hid(c.percent), c.hid) << c.percent;
    }
}

class PointerCellTest : public ::testing::Test {
protected:
    const steady_clock::time_point origin{1h};
    vokta::testing::FakeMonotonicClock clock{origin};
    PointerCell cell{clock, origin};
};

TEST_F(PointerCellTest, StoresConvertedPositionStampedFromTheOrigin) {
    clock.advance(1500us);
    cell.publish(150.0, -20.0);
    const PointerReading reading = cell.read();
    EXPECT_EQ(reading.x, 32767);
    EXPECT_EQ(reading.y, 0);
    EXPECT_EQ(reading.updated_us, 1500U);
    EXPECT_EQ(reading.first_update, origin + 1500us);

    clock.advance(1ms);
    cell.publish(50.0, 50.0);
    EXPECT_EQ(cell.read().updated_us, 2500U);
    EXPECT_EQ(cell.read().first_update, origin + 1500us);
}

TEST_F(PointerCellTest, RepublishedPointKeepsItsStampAndSignalsOnce) {
    auto waiter = platform::EventTimerWaiter::create(clock);
    ASSERT_TRUE(waiter);
    cell.set_wake(waiter->waker());

    (void)cell.read_and_await();
    clock.advance(10us);
    cell.publish(60.0, 60.0);
    EXPECT_EQ(cell.wake_state(), WakeState::woken);
    clock.advance(10us);
    cell.publish(60.0, 60.0);
    EXPECT_EQ(cell.read().updated_us, 10U);

    EXPECT_EQ(waiter->wait_until(clock.now() + 1h), platform::WaitOutcome::Signaled);
    // No second signal is pending: a short wait runs out.
    EXPECT_EQ(waiter->wait_until(clock.now() + 1ms), platform::WaitOutcome::TimedOut);
    (void)cell.read_and_await();
    cell.publish(60.0, 60.0);
    EXPECT_EQ(cell.wake_state(), WakeState::waiting);
}

TEST_F(PointerCellTest, ChangeWithoutAWaitingReaderSignalsNothing) {
    auto waiter = platform::EventTimerWaiter::create(clock);
    ASSERT_TRUE(waiter);
    cell.set_wake(waiter->waker());
    cell.publish(10.0, 10.0);
    EXPECT_EQ(cell.wake_state(), WakeState::idle);
    (void)cell.read_and_await();
    cell.publish(20.0, 10.0);
    EXPECT_EQ(cell.wake_state(), WakeState::woken);
}

TEST_F(PointerCellTest, StartsInTheMiddleAndKeepsTheFirstPendingInstant) {
    // The middle of the surface is where a fresh cell stands: publishing it changes nothing.
    cell.publish(50.0, 50.0);
    EXPECT_FALSE(cell.lock()->pending_since.has_value());
    EXPECT_EQ(cell.read().updated_us, 0U);

    clock.advance(1ms);
    cell.publish(10.0, 10.0);
    clock.advance(1ms);
    cell.publish(20.0, 10.0);
    EXPECT_EQ(cell.lock()->pending_since, origin + 1ms);
    EXPECT_EQ(cell.read().updated_us, 2000U);
}

TEST(ProcessClock, MicrosSinceOriginIsZeroBeforeIt) {
    const steady_clock::time_point origin{1h};
    EXPECT_EQ(micros_since(origin, origin - 1s), 0U);
    EXPECT_EQ(micros_since(origin, origin + 1999ns), 1U);
    EXPECT_EQ(process_clock_origin(), process_clock_origin());
}

}  // namespace
}  // namespace vokta::runtime_engine::pointer_cell
