#include "platform/precise_timer.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"
#include "platform/native_wait.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;

// Whether the timer has fired and not been consumed, waiting up to `patience` for it.
bool fired_within(const PreciseTimer& timer, int patience_ms) {
    pollfd fd{linux_backend::fd_of(timer.native_handle()), POLLIN, 0};
    return ::poll(&fd, 1, patience_ms) == 1;
}

class PreciseTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto timer = create_precise_timer();
        ASSERT_TRUE(timer) << timer.error().text;
        timer_ = std::move(*timer);
        auto event = create_wake_event();
        ASSERT_TRUE(event) << event.error().text;
        event_ = std::move(*event);
    }

    std::unique_ptr<PreciseTimer> timer_;
    std::shared_ptr<WakeEvent> event_;
};

TEST_F(PreciseTimerTest, SpansWithNothingLeftStillFire) {
    for (const std::chrono::nanoseconds span : {0ns, -1ns, std::chrono::nanoseconds(-1h)}) {
        ASSERT_TRUE(timer_->arm_after(span));
        EXPECT_EQ(wait_for_event_or_timer(*event_, *timer_), NativeWaitResult::Timer) << span.count();
    }
}

TEST_F(PreciseTimerTest, CancelAndRearmClearAFiringNotWaitedFor) {
    ASSERT_TRUE(timer_->arm_after(1ns));
    ASSERT_TRUE(fired_within(*timer_, 30'000));
    ASSERT_TRUE(timer_->cancel());
    EXPECT_FALSE(fired_within(*timer_, 0));

    ASSERT_TRUE(timer_->arm_after(1ns));
    ASSERT_TRUE(fired_within(*timer_, 30'000));
    ASSERT_TRUE(timer_->arm_after(1h));
    EXPECT_FALSE(fired_within(*timer_, 0));
}

TEST_F(PreciseTimerTest, EventIsReportedFirstWhenBothAreReady) {
    ASSERT_TRUE(timer_->arm_after(1ns));
    ASSERT_TRUE(fired_within(*timer_, 30'000));
    ASSERT_TRUE(event_->signal());
    EXPECT_EQ(wait_for_event_or_timer(*event_, *timer_), NativeWaitResult::Event);
    EXPECT_EQ(wait_for_event_or_timer(*event_, *timer_), NativeWaitResult::Timer);
}

TEST(PreciseTimerFaults, CreateAndArmFailOnPurpose) {
    {
        const ScopedFault fault(FaultOp::TimerCreate, EMFILE);
        const auto timer = create_precise_timer();
        ASSERT_FALSE(timer);
        EXPECT_EQ(timer.error().code, EMFILE);
    }
    auto timer = create_precise_timer();
    ASSERT_TRUE(timer);
    const ScopedFault fault(FaultOp::TimerArm, EINVAL);
    const auto armed = (*timer)->arm_after(1ms);
    ASSERT_FALSE(armed);
    EXPECT_EQ(armed.error().text, "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace vokta::platform
