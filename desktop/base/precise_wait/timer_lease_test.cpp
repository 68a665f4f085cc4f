#include "desktop/base/precise_wait/timer_lease.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/log/testing.hpp"
#include "platform/fault_injection.hpp"

namespace vokta::precise_wait {
namespace {

TEST(TimerLease, GrantedLeaseLogsNothing) {
    log::testing::CapturedLog captured;
    const ScopedTimerLease lease("runtime-engine");
    EXPECT_TRUE(lease.granted());
    EXPECT_TRUE(captured.events().empty());
}

TEST(TimerLease, RefusalIsLoggedWithItsOwnerAndNotEnded) {
    log::testing::CapturedLog captured;
    const platform::ScopedFault refused(platform::FaultOp::TimerPeriod, EINVAL);
    const ScopedTimerLease lease("hid-session");
    EXPECT_FALSE(lease.granted());
    const auto warning = captured.find("timeBeginPeriod(1) rejected; waits keep the default tick");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, log::Level::Warn);
    EXPECT_EQ(warning->target, "vokta_lib::precise_wait");
    EXPECT_EQ(warning->field("owner"), "hid-session");
}

}  // namespace
}  // namespace vokta::precise_wait
