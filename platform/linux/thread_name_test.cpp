#include "platform/thread_name.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/fault_injection.hpp"
#include "testing/case_names.hpp"

namespace vokta::platform {
namespace {

struct NameCase {
    const char* name;
    std::string given;
    std::string kept;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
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
                         ::testing::Values(NameCase{"Short", "engine", "engine"},
                                           NameCase{"FifteenBytes", "exactly-15-byte", "exactly-15-byte"},
                                           NameCase{"TooLong", "usb-output-writer-thread", "usb-output-writ"},
                                           // "é" spans bytes 15 and 16: cut before it rather than through it.
                                           NameCase{"CutBeforeATwoByteCharacter", "fourteen-bytes\xC3\xA9x",
                                                    "fourteen-bytes"},
                                           NameCase{"Empty", "", ""}),
                         case_names::by_name);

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
