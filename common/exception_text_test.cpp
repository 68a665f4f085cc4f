#include "common/exception_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace vokta::common {
namespace {

std::string text_of(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return current_exception_text();
    }
    return "nothing thrown";
}

TEST(CurrentExceptionText, NamesStandardAndOtherThrows) {
    EXPECT_EQ(text_of([] { throw std::runtime_error("disk gone"); }), "disk gone");
    EXPECT_EQ(text_of([] { throw std::out_of_range("index 9"); }), "index 9");
    EXPECT_EQ(text_of([] { throw 7; }), "unknown exception");
    EXPECT_EQ(text_of([] { throw std::string("a text"); }), "unknown exception");
}

}  // namespace
}  // namespace vokta::common
