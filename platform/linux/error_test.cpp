#include "platform/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/case_names.hpp"

namespace vokta::platform {
namespace {

struct OsErrorCase {
    const char* name;
    int code;
    const char* text;
    friend void PrintTo(const OsErrorCase& c, std::ostream* os) { *os << c.name; }
};

class OsErrorTest : public ::testing::TestWithParam<OsErrorCase> {};

TEST_P(OsErrorTest, CarriesCodeAndSystemTextWithNumber) {
    const Error error = os_error(GetParam().code);
    EXPECT_EQ(error.code, GetParam().code);
    EXPECT_EQ(error.text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Errno, OsErrorTest,
                         ::testing::Values(OsErrorCase{"EBADF", EBADF, "Bad file descriptor (os error 9)"},
                                           OsErrorCase{"ENOENT", ENOENT, "No such file or directory (os error 2)"},
                                           OsErrorCase{"EACCES", EACCES, "Permission denied (os error 13)"}),
                         case_names::by_name);

TEST(LastOsError, ReadsErrnoAsItStands) {
    errno = EMFILE;
    EXPECT_EQ(last_os_error().text, "Too many open files (os error 24)");
}

}  // namespace
}  // namespace vokta::platform
