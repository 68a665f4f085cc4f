#include "platform/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace vokta::platform {
namespace {

struct OsErrorCase {
    int code;
    const char* text;
};

class OsErrorTest : public ::testing::TestWithParam<OsErrorCase> {};

TEST_P(OsErrorTest, CarriesCodeAndSystemTextWithNumber) {
    const Error error = os_error(GetParam().code);
    EXPECT_EQ(error.code, GetParam().code);
    EXPECT_EQ(error.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Errno, OsErrorTest,
                         ::testing::Values(OsErrorCase{EBADF, "Bad file descriptor (os error 9)"},
                                           OsErrorCase{ENOENT, "No such file or directory (os error 2)"},
                                           OsErrorCase{EACCES, "Permission denied (os error 13)"}));

TEST(LastOsError, ReadsErrnoAsItStands) {
    errno = EMFILE;
    EXPECT_EQ(last_os_error().text, "Too many open files (os error 24)");
}

}  // namespace
}  // namespace vokta::platform
