#include "platform/timer_period.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

TEST(TimerPeriod, GrantedUnlessRefusedOnPurpose) {
    EXPECT_TRUE(begin_timer_period_1ms());
    end_timer_period_1ms();
    const ScopedFault refused(FaultOp::TimerPeriod, EBUSY, 1);
    EXPECT_FALSE(begin_timer_period_1ms());
    EXPECT_TRUE(begin_timer_period_1ms());
    end_timer_period_1ms();
}

}  // namespace
}  // namespace vokta::platform
