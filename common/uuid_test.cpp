#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include "testing/fake_random.hpp"

namespace vokta::common {
namespace {

class UnsupportedRandom final : public platform::RandomSource {
public:
    platform::Result<void> fill(std::span<std::uint8_t>) override {
        return std::unexpected(platform::Error{38, "Function not implemented (os error 38)"});
    }
};

struct UuidCase {
    std::vector<std::uint8_t> random;
    const char* text;
};

TEST(UuidV4, SetsVersionAndVariantOverTheRandomBits) {
    const std::vector<UuidCase> cases = {
        {{0x00}, "00000000-0000-4000-8000-000000000000"},
        {{0xff}, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
         "00010203-0405-4607-8809-0a0b0c0d0e0f"},
        {{0xa5, 0x5a}, "a55aa55a-a55a-455a-a55a-a55aa55aa55a"},
    };
    for (const auto& c : cases) {
        vokta::testing::SequenceRandom random(c.random);
        const auto id = uuid_v4(random);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, c.text);
        EXPECT_TRUE(is_uuid_v4(*id)) << *id;
    }
}

TEST(UuidV4, PassesOnTheRandomSourceError) {
    UnsupportedRandom random;
    const auto id = uuid_v4(random);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().code, 38);
    EXPECT_EQ(id.error().text, "Function not implemented (os error 38)");
}

TEST(UuidV4, SystemRandomGivesDistinctValidIds) {
    const auto first = uuid_v4(platform::system_random());
    const auto second = uuid_v4(platform::system_random());
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(is_uuid_v4(*first)) << *first;
    EXPECT_NE(*first, *second);
}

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
