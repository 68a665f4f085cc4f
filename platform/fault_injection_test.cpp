#include "platform/fault_injection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace vokta::platform {
namespace {

TEST(FaultInjection, NothingArmedInjectsNothing) { EXPECT_FALSE(injected_fault(FaultOp::RandomFill).has_value()); }

TEST(FaultInjection, LimitedFaultFailsOnlyTheNextCallsOfItsOperation) {
    const ScopedFault fault(FaultOp::TimerArm, EINVAL, 2);
    EXPECT_FALSE(injected_fault(FaultOp::TimerCreate).has_value());
    EXPECT_EQ(injected_fault(FaultOp::TimerArm), EINVAL);
    EXPECT_EQ(injected_fault(FaultOp::TimerArm), EINVAL);
    EXPECT_FALSE(injected_fault(FaultOp::TimerArm).has_value());
    EXPECT_EQ(fault.hits(), 2);
}

TEST(FaultInjection, NestedFaultWinsThenOuterResumesAndEndingDisarms) {
    {
        const ScopedFault outer(FaultOp::Wait, EIO, 2);
        EXPECT_EQ(injected_fault(FaultOp::Wait), EIO);
        {
            const ScopedFault inner(FaultOp::Wait, EINTR);
            EXPECT_EQ(injected_fault(FaultOp::Wait), EINTR);
            EXPECT_EQ(injected_fault(FaultOp::Wait), EINTR);
        }
        EXPECT_EQ(injected_fault(FaultOp::Wait), EIO);
        EXPECT_FALSE(injected_fault(FaultOp::Wait).has_value());
        EXPECT_EQ(outer.hits(), 2);
    }
    EXPECT_FALSE(injected_fault(FaultOp::Wait).has_value());
}

TEST(FaultInjection, CountedFaultIsDeliveredExactlyThatOftenAcrossThreads) {
    constexpr int fault_count = 1000;
    const ScopedFault fault(FaultOp::WakeEventSignal, EAGAIN, fault_count);
    std::atomic<int> delivered{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < fault_count; ++i) {
                if (injected_fault(FaultOp::WakeEventSignal)) {
                    delivered.fetch_add(1);
                }
            }
        });
    }
    threads.clear();
    EXPECT_EQ(delivered.load(), fault_count);
    EXPECT_EQ(fault.hits(), fault_count);
}

}  // namespace
}  // namespace vokta::platform
