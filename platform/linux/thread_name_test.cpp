#include "platform/thread_name.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

struct NameCase {
    std::string given;
    std::string kept;
};

class ThreadNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ThreadNameTest, KeepsWhatFitsAndCutsTheRest) {
    std::string kept;
    bool set = false;
    // A fresh thread, so the test runner's own thread keeps its name.
    std::thread([&] {
        set = set_current_thread_name(GetParam().given).has_value();
        kept = current_thread_name();
    }).join();
    EXPECT_TRUE(set);
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Names, ThreadNameTest,
                         ::testing::Values(NameCase{"engine", "engine"},
                                           NameCase{"exactly-15-byte", "exactly-15-byte"},
                                           NameCase{"usb-output-writer-thread", "usb-output-writ"},
                                           // "é" spans bytes 15 and 16: cut before it rather than through it.
                                           NameCase{"fourteen-bytes\xC3\xA9x", "fourteen-bytes"},
                                           NameCase{"", ""}));

TEST(ThreadName, FailureIsReturnedNotThrown) {
    std::optional<Result<void>> outcome;
    std::thread([&] {
        const ScopedFault fault(FaultOp::ThreadName, EPERM);
        outcome = set_current_thread_name("anything");
    }).join();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, EPERM);
}

}  // namespace
}  // namespace vokta::platform
