#include "platform/wake_event.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fault_injection.hpp"
#include "platform/native_wait.hpp"

namespace vokta::platform {
namespace {

TEST(WakeEvent, AutoResetsOnTheWaitThatReportsIt) {
    const auto event = create_wake_event();
    ASSERT_TRUE(event) << event.error().text;
    EXPECT_EQ(wait_for_event(**event, 0), NativeWaitResult::TimedOut);
    ASSERT_TRUE((*event)->signal());
    ASSERT_TRUE((*event)->signal());
    EXPECT_EQ(wait_for_event(**event, 0), NativeWaitResult::Event);
    EXPECT_EQ(wait_for_event(**event, 0), NativeWaitResult::TimedOut);
}

TEST(WakeEvent, CreateAndSignalFailOnPurpose) {
    {
        const ScopedFault fault(FaultOp::WakeEventCreate, ENFILE);
        const auto event = create_wake_event();
        ASSERT_FALSE(event);
        EXPECT_EQ(event.error().code, ENFILE);
    }
    const auto event = create_wake_event();
    ASSERT_TRUE(event);
    {
        const ScopedFault fault(FaultOp::WakeEventSignal, EBADF, 1);
        const auto signalled = (*event)->signal();
        ASSERT_FALSE(signalled);
        EXPECT_EQ(signalled.error().text, "Bad file descriptor (os error 9)");
    }
    // The refused signal set nothing.
    EXPECT_EQ(wait_for_event(**event, 0), NativeWaitResult::TimedOut);
}

}  // namespace
}  // namespace vokta::platform
