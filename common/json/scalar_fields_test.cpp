#include "common/json/scalar_fields.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vokta::json {
namespace {

constexpr std::string_view constant = "android";

// The inline members print exactly what the map object of the same members prints, each number
// keeping its kind.
TEST(ScalarFields, PrintAsTheMapObjectOfTheSameMembers) {
    const std::uint8_t small = 200;
    const ScalarFields fields({{"unsigned", std::size_t{3}},
                               {"byte", small},
                               {"negative", std::int64_t{-4}},
                               {"int", 5},
                               {"whole", 2.0},
                               {"gain", 0.1F},
                               {"none", nullptr},
                               {"literal", "ios"},
                               {"view", constant},
                               {"infinite", std::numeric_limits<double>::infinity()}});
    const Value expected = map_object({{"unsigned", std::size_t{3}},
                                       {"byte", small},
                                       {"negative", std::int64_t{-4}},
                                       {"int", 5},
                                       {"whole", 2.0},
                                       {"gain", static_cast<double>(0.1F)},
                                       {"none", nullptr},
                                       {"literal", "ios"},
                                       {"view", std::string(constant)},
                                       {"infinite", nullptr}});
    EXPECT_EQ(to_string(fields.to_map()), to_string(expected));
    EXPECT_EQ(to_string(ScalarFields().to_map()), "{}");
}

TEST(ScalarFields, AsAValueKeepTheOrderGiven) {
    const ScalarFields fields({{"sessionGeneration", 7U}, {"accepted", true}, {"error", nullptr}, {"accepted", false}});
    EXPECT_EQ(to_string(fields.to_value()), R"({"sessionGeneration":7,"accepted":false,"error":null})");
}

TEST(ScalarFields, MergeReplacesKeysTheObjectHas) {
    Value line = map_object({{"dir", "evt"}, {"kind", "native_config"}, {"t", 1.5}});
    ScalarFields({{"t", 7}, {"aimingRateCap", 250U}, {"t", 8}}).merge_into(line);
    EXPECT_EQ(to_string(line), R"({"aimingRateCap":250,"dir":"evt","kind":"native_config","t":8})");
}

}  // namespace
}  // namespace vokta::json
