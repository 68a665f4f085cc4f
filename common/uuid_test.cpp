#include "common/uuid.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

TEST(ParseUuid, ReadsEitherCaseAndFormatsBackInLowerCase) {
    const auto bytes = parse_uuid("01234567-89AB-cdef-0123-456789ABCDEF");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ((*bytes)[0], 0x01);
    EXPECT_EQ((*bytes)[15], 0xef);
    EXPECT_EQ(format_uuid(*bytes), "01234567-89ab-cdef-0123-456789abcdef");
}

struct CheckCase {
    const char* text;
    bool well_formed;
    bool v4;
};

TEST(ParseUuid, ChecksLayoutDigitsVersionAndVariant) {
    const std::vector<CheckCase> cases = {
        {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true, true},
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", true, true},
        {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", true, false},  // version 1
        {"3f2504e0-4f89-41d3-ca0c-0305e82c3301", true, false},  // variant 110
        {"3f2504e0-4f89-41d3-7a0c-0305e82c3301", true, false},  // variant 0
        {"3f2504e04f8941d39a0c0305e82c3301", false, false},     // no hyphens
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330", false, false},  // short
        {"3f2504e0-4f89-41d3-9a0c-0305e82c33011", false, false},
        {"3f2504e0-4f8941d3-9a0c--0305e82c3301", false, false},  // hyphen moved
        {"3f2504e0-4f89-41d3-9a0c-0305e82c330g", false, false},
        {"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_uuid(c.text).has_value(), c.well_formed) << c.text;
        EXPECT_EQ(is_uuid_v4(c.text), c.v4) << c.text;
    }
}

}  // namespace
}  // namespace vokta::common
