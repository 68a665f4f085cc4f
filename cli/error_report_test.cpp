#include "cli/error_report.hpp"

#include <gtest/gtest.h>

namespace vokta::cli {
namespace {

TEST(ErrorReport, FormatsTheMessageAndItsCauses) {
    struct Case {
        CliError error;
        const char* expected;
    };
    const Case cases[] = {
        {{"no device with platform_id x", {}}, "Error: no device with platform_id x\n"},
        {{"connect failed", {"Connection refused (os error 111)"}},
         "Error: connect failed\n\nCaused by:\n    Connection refused (os error 111)\n"},
        {{"outer", {"middle", "inner\nsecond line"}},
         "Error: outer\n\nCaused by:\n    0: middle\n    1: inner\n       second line\n"},
        {{"one", {"a\nb"}}, "Error: one\n\nCaused by:\n    a\n    b\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_error_report(c.error), c.expected);
}

}  // namespace
}  // namespace vokta::cli
