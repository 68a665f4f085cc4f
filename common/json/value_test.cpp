#include "common/json/value.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json/verbatim.hpp"
#include "testing/case_names.hpp"

namespace vokta::json {
namespace {

struct NumberCase {
    const char* name;
    std::string text;
    Value::value_t kind;
    std::string printed;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class NumberForms : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberForms, KeepKindAndPrintShortest) {
    const NumberCase& c = GetParam();
    const auto value = parse(c.text);
    ASSERT_TRUE(value.has_value()) << value.error().to_string();
    EXPECT_EQ(value->type(), c.kind);
    EXPECT_EQ(to_string(*value), c.printed);
}

using T = Value::value_t;
INSTANTIATE_TEST_SUITE_P(
    Json, NumberForms,
    ::testing::Values(
        NumberCase{"unsigned_integer", "1", T::number_unsigned, "1"},
        NumberCase{"point_zero_stays_float", "1.0", T::number_float, "1.0"},
        NumberCase{"exponent_makes_float", "1e2", T::number_float, "100.0"},
        NumberCase{"capital_negative_exponent", "2.5E-1", T::number_float, "0.25"},
        NumberCase{"shortest_round_trip", "0.30000000000000004", T::number_float, "0.30000000000000004"},
        NumberCase{"largest_unsigned", "18446744073709551615", T::number_unsigned, "18446744073709551615"},
        NumberCase{"smallest_signed", "-9223372036854775808", T::number_integer, "-9223372036854775808"},
        NumberCase{"negative_integer", "-5", T::number_integer, "-5"},
        NumberCase{"negative_zero_is_float", "-0", T::number_float, "-0.0"},
        NumberCase{"above_unsigned_range_is_float", "18446744073709551616", T::number_float, "1.8446744073709552e19"},
        NumberCase{"below_signed_range_is_float", "-9223372036854775809", T::number_float, "-9.223372036854776e18"},
        NumberCase{"exponent_15_printed_in_full", "1e15", T::number_float, "1000000000000000.0"},
        NumberCase{"exponent_16_printed_as_exponent", "1e16", T::number_float, "1e16"},
        NumberCase{"ten_thousandth_printed_in_full", "0.0001", T::number_float, "0.0001"},
        NumberCase{"hundred_thousandth_printed_in_full", "0.00001", T::number_float, "0.00001"},
        NumberCase{"millionths_printed_as_exponent", "0.0000012", T::number_float, "1.2e-6"},
        NumberCase{"large_exponent", "1.5e300", T::number_float, "1.5e300"},
        NumberCase{"underflow_to_zero", "1e-400", T::number_float, "0.0"},
        NumberCase{"smallest_subnormal", "5e-324", T::number_float, "5e-324"}),
    case_names::by_name);

TEST(ValueText, BuiltFloatsPrintShortestAndNonFiniteAsNull) {
    const Value value = {0.1 + 0.2,
                         1.0,
                         100.0,
                         -2.0,
                         std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(),
                         std::uint64_t{1},
                         std::int64_t{-3}};
    EXPECT_EQ(to_string(value), "[0.30000000000000004,1.0,100.0,-2.0,null,null,1,-3]");
}

TEST(ValueText, EscapesAndPrettyLayout) {
    Value value = Value::object();
    value["s"] = std::string("q\"\\/\b\f\n\r\t\x01\x7f\xc3\xa9", 14);
    value["list"] = {1, Value::array(), Value::object()};
    value["empty"] = Value::object();
    EXPECT_EQ(to_string(value),
              "{\"s\":\"q\\\"\\\\/"
              "\\b\\f\\n\\r\\t\\u0001\x7f\xc3\xa9\\u0000\",\"list\":[1,[],{}],\"empty\":{}}");
    EXPECT_EQ(to_string_pretty(value),
              "{\n"
              "  \"s\": \"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7f\xc3\xa9\\u0000\",\n"
              "  \"list\": [\n"
              "    1,\n"
              "    [],\n"
              "    {}\n"
              "  ],\n"
              "  \"empty\": {}\n"
              "}");
}

TEST(ValueText, AVerbatimTextIsWrittenAsItStands) {
    constexpr std::string_view phone = R"({"z":1, "a":2.50,"z":[1e0,"\u00e9"]})";
    Value value = Value::object();
    value["topologyEpoch"] = 3;
    value["state"] = verbatim(phone);
    EXPECT_EQ(to_string(value), R"({"topologyEpoch":3,"state":)" + std::string(phone) + "}");
    EXPECT_EQ(to_string_pretty(value), "{\n  \"topologyEpoch\": 3,\n  \"state\": " + std::string(phone) + "\n}");
    EXPECT_EQ(to_string(Value::array({verbatim("[]"), verbatim("null")})), "[[],null]");
}

// Byte order puts upper case before '_' before lower case, and multi-byte UTF-8 last.
constexpr std::string_view byte_sorted = R"({"B":1,"_":2,"a":3,"b":4,"é":5})";

TEST(MapOrder, ParsedObjectsAreByteSortedAtEveryDepth) {
    const auto value = parse(R"({"é":5,"b":4,"a":3,"_":2,"B":{"z":0,"y":[{"d":1,"c":2}]}})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_string(*value), R"({"B":{"y":[{"c":2,"d":1}],"z":0},"_":2,"a":3,"b":4,"é":5})");
}

TEST(MapOrder, BuildersAndSortKeysAgree) {
    const Value built = map_object({{"é", 5}, {"b", 0}, {"a", 3}, {"_", 2}, {"B", 1}, {"b", 4}});
    EXPECT_EQ(to_string(built), byte_sorted);

    Value inserted;
    for (const auto& [key, number] : {std::pair{"b", 4}, {"é", 5}, {"_", 2}, {"a", 0}, {"B", 1}, {"a", 3}}) {
        map_insert(inserted, key, number);
    }
    EXPECT_EQ(to_string(inserted), byte_sorted);

    Value unsorted = Value::object();
    for (const char* key : {"é", "b", "a", "_"}) {
        unsorted[key] = Value::array({Value::object({{"y", 1}, {"x", 2}})});
    }
    unsorted["B"] = Value::object({{"d", 1}, {"c", 2}});
    sort_keys(unsorted);
    EXPECT_EQ(to_string(unsorted), R"({"B":{"c":2,"d":1},"_":[{"x":2,"y":1}],"a":[{"x":2,"y":1}],)"
                                   R"("b":[{"x":2,"y":1}],"é":[{"x":2,"y":1}]})");
}

}  // namespace
}  // namespace vokta::json
