#include "desktop/usb/hid_transport/move_slack.hpp"

#include <gtest/gtest.h>

namespace vokta::hid_transport {
namespace {

TEST(MoveSlackTest, OnlyExactLowerCaseWordsTurnItOn) {
    struct Case {
        std::optional<std::string> raw;
        bool on;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"1", true},    {"  on \t", true}, {"true", true}, {"On", false},
        {"TRUE", false},       {"yes", false}, {"", false},       {"0", false},   {std::string("o\xffn"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.value_or("<unset>"));
        EXPECT_EQ(move_slack_from(c.raw), c.on);
    }
}

}  // namespace
}  // namespace vokta::hid_transport
