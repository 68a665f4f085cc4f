#include "common/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace vokta::common {
namespace {

using i8 = std::int8_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

template <class T>
using lim = std::numeric_limits<T>;

constexpr double nan = lim<double>::quiet_NaN();
constexpr double inf = lim<double>::infinity();

static_assert(saturating_cast<u8>(-1) == 0, "usable in constant expressions");
static_assert(saturating_cast<i8>(1e9) == 127);
static_assert(saturating_cast<i32>(nan) == 0);

// Results are compared as text so that every integer type fits one table.
struct CastCase {
    const char* what;
    std::string got;
    std::string want;
};

template <class To, class From>
CastCase cast(const char* what, From value, To want) {
    static_assert(std::is_same_v<decltype(saturating_cast<To>(value)), To>);
    return {what, std::to_string(+saturating_cast<To>(value)), std::to_string(+want)};
}

TEST(SaturatingCast, ClampsIntegersToTheTargetRange) {
    const std::vector<CastCase> cases = {
        cast<u8>("i64 above u8", i64{300}, u8{255}),
        cast<u8>("i64 below u8", i64{-5}, u8{0}),
        cast<u8>("i64 inside u8", i64{200}, u8{200}),
        cast<i64>("u64 max to i64", lim<u64>::max(), lim<i64>::max()),
        cast<i64>("u64 inside i64", u64{5}, i64{5}),
        cast<u32>("-1 to u32", i32{-1}, u32{0}),
        cast<u64>("-1 to u64", i64{-1}, u64{0}),
        cast<i32>("i64 min to i32", lim<i64>::min(), lim<i32>::min()),
        cast<i32>("i64 max to i32", lim<i64>::max(), lim<i32>::max()),
        cast<i32>("u32 max to i32", lim<u32>::max(), lim<i32>::max()),
        cast<u32>("u64 above u32", u64{1} << 32, lim<u32>::max()),
        cast<i8>("i32 below i8", i32{-129}, i8{-128}),
        cast<i64>("widening keeps the sign", i8{-128}, i64{-128}),
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(SaturatingCast, TruncatesAndClampsFloatingValues) {
    const std::vector<CastCase> cases = {
        cast<i32>("NaN", nan, i32{0}),
        cast<u8>("NaN to unsigned", nan, u8{0}),
        cast<i64>("+inf", inf, lim<i64>::max()),
        cast<i64>("-inf", -inf, lim<i64>::min()),
        cast<u32>("-inf to unsigned", -inf, u32{0}),
        cast<u16>("+inf to unsigned", inf, lim<u16>::max()),
        cast<i64>("1e300", 1e300, lim<i64>::max()),
        cast<i64>("-1e300", -1e300, lim<i64>::min()),
        // i64 max is not a double: the nearest double is 2^63, one above the range.
        cast<i64>("2^63", 9223372036854775808.0, lim<i64>::max()),
        cast<i64>("-2^63 is exact", -9223372036854775808.0, lim<i64>::min()),
        cast<i64>("largest double below 2^63", 9223372036854774784.0, i64{9223372036854774784}),
        cast<u64>("2^64", 18446744073709551616.0, lim<u64>::max()),
        cast<u64>("largest double below 2^64", 18446744073709549568.0, u64{18446744073709549568u}),
        cast<i32>("truncated towards zero", 2.9, i32{2}),
        cast<i32>("negative truncated towards zero", -2.9, i32{-2}),
        cast<u32>("small negative to unsigned", -0.9, u32{0}),
        cast<u32>("negative to unsigned", -1.0, u32{0}),
        cast<u8>("just below the top", 255.9, u8{255}),
        cast<u8>("at 2^8", 256.0, u8{255}),
        cast<i8>("float below i8", -129.0f, i8{-128}),
        cast<i32>("float above i32", 3e9f, lim<i32>::max()),
        cast<u32>("float above u32", 1e10f, lim<u32>::max()),
        cast<i32>("float NaN", lim<float>::quiet_NaN(), i32{0}),
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(SaturatingCast, ConvertsPlainlyToFloatingTypes) {
    EXPECT_EQ(saturating_cast<double>(lim<i64>::max()), 9223372036854775808.0);
    EXPECT_EQ(saturating_cast<float>(0.1), 0.1f);
    EXPECT_EQ(saturating_cast<double>(-3), -3.0);
    EXPECT_TRUE(std::isnan(saturating_cast<float>(nan)));
}

}  // namespace
}  // namespace vokta::common
