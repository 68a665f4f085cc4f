#include "platform/uuid.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/uuid.hpp"
#include "testing/fake_random.hpp"

namespace vokta::platform {
namespace {

using common::is_uuid_v4;

class UnsupportedRandom final : public RandomSource {
public:
    Result<void> fill(std::span<std::uint8_t>) override {
        return std::unexpected(Error{38, "Function not implemented (os error 38)"});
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
    const auto first = uuid_v4(system_random());
    const auto second = uuid_v4(system_random());
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(is_uuid_v4(*first)) << *first;
    EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace vokta::platform
