#include "desktop/base/precise_wait/precise_waiter.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/log/testing.hpp"
#include "platform/fault_injection.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::precise_wait {
namespace {

using namespace std::chrono_literals;
using platform::FaultOp;
using platform::ScopedFault;
using platform::WaitOutcome;
using std::chrono::steady_clock;

constexpr std::string_view degraded = "precise wait degraded to millisecond timeout";

// Far enough that reaching it means the wake was lost.
constexpr auto lost_wake = 30s;

PreciseWaiter make_waiter(const platform::MonotonicClock& clock = platform::system_monotonic_clock()) {
    auto waiter = PreciseWaiter::create(clock);
    if (!waiter) {
        throw std::runtime_error(waiter.error().text);
    }
    return std::move(*waiter);
}

TEST(PreciseWaiter, WakerFromAnotherThreadWakesTheWait) {
    auto waiter = make_waiter();
    ASSERT_TRUE(waiter.has_timer());
    std::jthread waking([waker = waiter.waker()] { waker.wake(); });
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + lost_wake), WaitOutcome::Signaled);
    EXPECT_TRUE(waiter.timer_armed()) << "an unfired timer stays armed until the next open wait";
    waiter.waker().wake();
    EXPECT_EQ(waiter.wait_until(std::nullopt), WaitOutcome::Signaled);
    EXPECT_FALSE(waiter.timer_armed());
}

TEST(PreciseWaiter, DeadlinesTimeOutOnTheTimerOrAtOnceWhenPassed) {
    log::testing::CapturedLog captured;
    auto waiter = make_waiter();
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 2ms), WaitOutcome::TimedOut);
    waiter.waker().wake();
    EXPECT_EQ(waiter.wait_until(steady_clock::now() - 1ms), WaitOutcome::TimedOut)
        << "a passed deadline does not even look at the event";
    EXPECT_EQ(waiter.wait_until(std::nullopt), WaitOutcome::Signaled);
    EXPECT_EQ(waiter.degraded_waits(), 0U);
    EXPECT_FALSE(waiter.warned());
    EXPECT_FALSE(captured.find(degraded));
}

TEST(PreciseWaiter, MissingTimerWarnsOnceAtCreationAndCountsEveryDeadlineWait) {
    log::testing::CapturedLog captured;
    vokta::testing::FakeMonotonicClock clock(steady_clock::time_point(1h));
    std::optional<PreciseWaiter> waiter;
    {
        const ScopedFault no_timer(FaultOp::TimerCreate, ENOMEM);
        waiter.emplace(make_waiter(clock));
    }
    EXPECT_FALSE(waiter->has_timer());
    EXPECT_TRUE(waiter->warned());
    waiter->waker().wake();
    EXPECT_EQ(waiter->wait_until(clock.now() + 200us), WaitOutcome::Signaled);
    EXPECT_EQ(waiter->last_timeout_ms(), 1U);
    EXPECT_EQ(waiter->wait_until(clock.now() + 200us), WaitOutcome::TimedOut);
    waiter->waker().wake();
    EXPECT_EQ(waiter->wait_until(clock.now() + std::chrono::milliseconds(1LL << 32)), WaitOutcome::Signaled);
    EXPECT_EQ(waiter->last_timeout_ms(), 4'294'967'294U) << "a finite wait never becomes infinite";
    EXPECT_EQ(waiter->degraded_waits(), 3U);

    const auto warnings = captured.find_all(degraded);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].level, log::Level::Warn);
    EXPECT_EQ(warnings[0].target, "vokta_lib::precise_wait");
    EXPECT_EQ(warnings[0].field("reason"), "high-resolution waitable timer unavailable");
}

TEST(PreciseWaiter, ArmingFailuresWarnOnceAndDegradeEachWait) {
    log::testing::CapturedLog captured;
    auto waiter = make_waiter();
    const ScopedFault arming(FaultOp::TimerArm, EINVAL);
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 1ms), WaitOutcome::TimedOut);
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 1ms), WaitOutcome::TimedOut);
    EXPECT_EQ(waiter.degraded_waits(), 2U);
    EXPECT_FALSE(waiter.timer_armed());
    const auto warnings = captured.find_all(degraded);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].field("reason"), "arming the high-resolution waitable timer failed");
}

TEST(PreciseWaiter, FailuresCarryTheirTexts) {
    {
        const ScopedFault no_event(FaultOp::WakeEventCreate, EMFILE);
        const auto waiter = PreciseWaiter::create();
        ASSERT_FALSE(waiter);
        EXPECT_TRUE(waiter.error().text.starts_with("CreateEventW: ")) << waiter.error().text;
    }
    auto waiter = make_waiter();
    const ScopedFault broken(FaultOp::Wait, EBADF);
    const auto woken = waiter.wait_until(std::nullopt);
    ASSERT_FALSE(woken);
    EXPECT_TRUE(woken.error().text.starts_with("WAIT_FAILED: ")) << woken.error().text;
}

TEST(PreciseWaiter, FailingWakeIsIgnored) {
    auto waiter = make_waiter();
    {
        const ScopedFault refused(FaultOp::WakeEventSignal, EIO);
        waiter.waker().wake();
        Waker().wake();
        EXPECT_EQ(refused.hits(), 1) << "the refused signal was tried, and a waker of nobody signals nothing";
    }
    // The lost wake leaves the sleeper to its deadline, and the next wake reaches it again.
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 2ms), WaitOutcome::TimedOut);
    EXPECT_EQ(waiter.degraded_waits(), 0U);
    waiter.waker().wake();
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + lost_wake), WaitOutcome::Signaled);
}

}  // namespace
}  // namespace vokta::precise_wait
