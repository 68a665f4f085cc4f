#include "platform/event_wait.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault_injection.hpp"
#include "testing/case_names.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::platform {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// Far enough that reaching it means the wake was lost.
constexpr auto lost_wake = 30s;

EventTimerWaiter make_waiter(const MonotonicClock& clock = system_monotonic_clock(),
                             EventTimerWaiter::DegradationHandler on_degraded = {}) {
    auto waiter = EventTimerWaiter::create(clock, std::move(on_degraded));
    if (!waiter) {
        throw std::runtime_error(waiter.error().text);
    }
    return std::move(*waiter);
}

TEST(EventTimerWaiter, SignalFromAnotherThreadWakesTheWait) {
    auto waiter = make_waiter();
    ASSERT_TRUE(waiter.has_timer());
    std::jthread signaller([event = waiter.waker()] { ASSERT_TRUE(event->signal()); });
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + lost_wake), WaitOutcome::Signaled);
    EXPECT_EQ(waiter.degraded_waits(), 0U);
}

TEST(EventTimerWaiter, DeadlineAFewMillisecondsAheadTimesOut) {
    auto waiter = make_waiter();
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 3ms), WaitOutcome::TimedOut);
    EXPECT_FALSE(waiter.timer_armed());
    EXPECT_EQ(waiter.last_timeout_ms(), std::nullopt);
}

TEST(EventTimerWaiter, PassedDeadlineTimesOutAtOnceAndKeepsThePendingSignal) {
    vokta::testing::FakeMonotonicClock clock(steady_clock::time_point(1h));
    auto waiter = make_waiter(clock);
    ASSERT_TRUE(waiter.waker()->signal());
    for (const auto deadline : {clock.now(), clock.now() - 1ns}) {
        EXPECT_EQ(waiter.wait_until(deadline), WaitOutcome::TimedOut);
    }
    EXPECT_FALSE(waiter.timer_armed());
    EXPECT_EQ(waiter.wait_until(std::nullopt), WaitOutcome::Signaled);
}

TEST(EventTimerWaiter, SeveralSignalsBeforeAWaitWakeItOnce) {
    auto waiter = make_waiter();
    ASSERT_TRUE(waiter.waker()->signal());
    ASSERT_TRUE(waiter.waker()->signal());
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + lost_wake), WaitOutcome::Signaled);
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 2ms), WaitOutcome::TimedOut);
}

TEST(EventTimerWaiter, TimerLeftArmedByAWakeIsCancelledByTheNextOpenWait) {
    auto waiter = make_waiter();
    ASSERT_TRUE(waiter.waker()->signal());
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + 1h), WaitOutcome::Signaled);
    EXPECT_TRUE(waiter.timer_armed());
    ASSERT_TRUE(waiter.waker()->signal());
    EXPECT_EQ(waiter.wait_until(std::nullopt), WaitOutcome::Signaled);
    EXPECT_FALSE(waiter.timer_armed());
}

TEST(EventTimerWaiter, InterruptedWaitsAreRetried) {
    auto waiter = make_waiter();
    ASSERT_TRUE(waiter.waker()->signal());
    const ScopedFault interrupted(FaultOp::Wait, EINTR, 2);
    EXPECT_EQ(waiter.wait_until(steady_clock::now() + lost_wake), WaitOutcome::Signaled);
    EXPECT_EQ(interrupted.hits(), 2);
}

TEST(EventTimerWaiter, EventCreationFailureKeepsTheSystemText) {
    const ScopedFault fault(FaultOp::WakeEventCreate, EMFILE);
    const auto waiter = EventTimerWaiter::create();
    ASSERT_FALSE(waiter);
    EXPECT_EQ(waiter.error().code, EMFILE);
    EXPECT_EQ(waiter.error().text, "CreateEventW: Too many open files (os error 24)");
}

// A waiter on a clock held still, recording the degradation notices it gives.
class DegradedWaiterTest : public ::testing::Test {
protected:
    EventTimerWaiter make() {
        return make_waiter(clock_, [this](std::string_view reason) { notices_.emplace_back(reason); });
    }

    vokta::testing::FakeMonotonicClock clock_{steady_clock::time_point(1h)};
    std::vector<std::string> notices_;
};

TEST_F(DegradedWaiterTest, MissingTimerFallsBackToWholeMillisecondsAndSaysSoOnce) {
    std::optional<EventTimerWaiter> waiter;
    {
        const ScopedFault no_timer(FaultOp::TimerCreate, ENOMEM);
        waiter.emplace(make());
    }
    EXPECT_FALSE(waiter->has_timer());
    EXPECT_EQ(notices_, std::vector<std::string>{std::string(timer_unavailable_notice)});
    EXPECT_EQ(waiter->degradation_notice(), timer_unavailable_notice);

    EXPECT_EQ(waiter->wait_until(clock_.now() + 200us), WaitOutcome::TimedOut);
    EXPECT_EQ(waiter->last_timeout_ms(), 1U);
    ASSERT_TRUE(waiter->waker()->signal());
    EXPECT_EQ(waiter->wait_until(clock_.now() + lost_wake), WaitOutcome::Signaled);
    EXPECT_EQ(waiter->last_timeout_ms(), 30'000U);
    EXPECT_EQ(waiter->degraded_waits(), 2U);
    EXPECT_EQ(notices_.size(), 1U);
}

TEST_F(DegradedWaiterTest, ArmingFailuresFallBackAndGiveOneNotice) {
    auto waiter = make();
    ASSERT_TRUE(waiter.has_timer());
    EXPECT_TRUE(notices_.empty());
    {
        const ScopedFault arming(FaultOp::TimerArm, EINVAL);
        EXPECT_EQ(waiter.wait_until(clock_.now() + 1ms + 1ns), WaitOutcome::TimedOut);
        EXPECT_EQ(waiter.last_timeout_ms(), 2U);
        EXPECT_FALSE(waiter.timer_armed());
        EXPECT_EQ(waiter.wait_until(clock_.now() + 500us), WaitOutcome::TimedOut);
        EXPECT_EQ(waiter.last_timeout_ms(), 1U);
    }
    EXPECT_EQ(waiter.degraded_waits(), 2U);
    EXPECT_EQ(notices_, std::vector<std::string>{std::string(timer_arming_notice)});

    // Arming works again: the precise path is back and no degradation is counted.
    ASSERT_TRUE(waiter.waker()->signal());
    EXPECT_EQ(waiter.wait_until(clock_.now() + 1ms), WaitOutcome::Signaled);
    EXPECT_EQ(waiter.degraded_waits(), 2U);
}

struct WaitFailureCase {
    std::string name;
    bool timer;
    std::optional<std::chrono::nanoseconds> ahead;
    std::optional<std::uint32_t> timeout_ms;  // the millisecond wait it fell back to, if any
    friend void PrintTo(const WaitFailureCase& c, std::ostream* os) { *os << c.name; }
};

class WaitFailureTest : public DegradedWaiterTest, public ::testing::WithParamInterface<WaitFailureCase> {};

TEST_P(WaitFailureTest, SurfacesAsWaitFailed) {
    std::optional<EventTimerWaiter> waiter;
    {
        std::optional<ScopedFault> no_timer;
        if (!GetParam().timer) {
            no_timer.emplace(FaultOp::TimerCreate, ENOMEM);
        }
        waiter.emplace(make());
    }
    std::optional<steady_clock::time_point> deadline;
    if (GetParam().ahead) {
        deadline = clock_.now() + *GetParam().ahead;
    }
    const ScopedFault broken(FaultOp::Wait, EIO);
    const auto outcome = waiter->wait_until(deadline);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, EIO);
    EXPECT_EQ(outcome.error().text, "WAIT_FAILED: Input/output error (os error 5)");
    EXPECT_EQ(waiter->last_timeout_ms(), GetParam().timeout_ms);
}

INSTANTIATE_TEST_SUITE_P(Paths, WaitFailureTest,
                         ::testing::Values(WaitFailureCase{"EventAndTimer", true, 1s, std::nullopt},
                                           WaitFailureCase{"EventAlone", true, std::nullopt, std::nullopt},
                                           WaitFailureCase{"Milliseconds", false, 1s, 1000U},
                                           // 2^32 ms ahead must still be a finite wait, one below "infinite".
                                           WaitFailureCase{"LongerThanTheLongestTimeout", false,
                                                           std::chrono::milliseconds(1LL << 32), longest_timeout_ms}),
                         case_names::by_name);

struct TimeoutCase {
    const char* name;
    std::chrono::nanoseconds remaining;
    std::uint32_t ms;
    friend void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }
};

class TimeoutMsTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutMsTest, RoundsUpAndStaysFinite) { EXPECT_EQ(timeout_ms_for(GetParam().remaining), GetParam().ms); }

INSTANTIATE_TEST_SUITE_P(
    Spans, TimeoutMsTest,
    ::testing::Values(TimeoutCase{"Negative", -5ms, 0}, TimeoutCase{"Zero", 0ns, 0},
                      TimeoutCase{"OneNanosecond", 1ns, 1}, TimeoutCase{"UnderAMillisecond", 200us, 1},
                      TimeoutCase{"OneMillisecond", 1ms, 1}, TimeoutCase{"JustOverAMillisecond", 1ms + 1ns, 2},
                      TimeoutCase{"OneAndAHalfSeconds", 1500ms, 1500},
                      TimeoutCase{"LongestTimeout", std::chrono::milliseconds(longest_timeout_ms), longest_timeout_ms},
                      TimeoutCase{"BeyondTheLongestTimeout", std::chrono::milliseconds(1LL << 32), longest_timeout_ms},
                      TimeoutCase{"LongestDuration", std::chrono::nanoseconds::max(), longest_timeout_ms}),
    case_names::by_name);

}  // namespace
}  // namespace vokta::platform
