#include "common/log/layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/log/test_clock.hpp"
#include "testing/case_names.hpp"

namespace vokta::log {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using test::at;

constexpr auto kBoot = at(2026y / December / 15, 19h + 24min + 4s + 123456us);

struct TimestampCase {
    const char* name;
    system_clock::time_point time;
    std::string expected;
    friend void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.name; }
};

class Timestamp : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(Timestamp, IsRfc3339UtcWithMicroseconds) { EXPECT_EQ(format_timestamp(GetParam().time), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, Timestamp,
                         ::testing::Values(TimestampCase{"epoch", system_clock::time_point{},
                                                         "1970-01-01T00:00:00.000000Z"},
                                           TimestampCase{"boot", kBoot, "2026-12-15T19:24:04.123456Z"},
                                           TimestampCase{"nanoseconds_are_cut_not_rounded",
                                                         at(2026y / January / 2, 1h + 2min + 3s + 999999999ns),
                                                         "2026-01-02T01:02:03.999999Z"},
                                           TimestampCase{"leap_day", at(2028y / February / 29, 23h + 59min + 59s),
                                                         "2028-02-29T23:59:59.000000Z"}),
                         case_names::by_name);

struct LineCase {
    const char* name;
    Level level;
    std::string target;
    std::string message;
    std::vector<Field> fields;
    std::string expected;  // after the timestamp
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Line, LaysOutLevelTargetMessageAndFields) {
    const LineCase& c = GetParam();
    EXPECT_EQ(format_line(kBoot, c.level, c.target, c.message, c.fields),
              "2026-12-15T19:24:04.123456Z" + c.expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Line,
    ::testing::Values(LineCase{"info_with_number",
                               Level::Info,
                               "vokta_lib",
                               "boot: api client ready",
                               {{"elapsed_ms", 12}},
                               "  INFO vokta_lib: boot: api client ready elapsed_ms=12"},
                      LineCase{"five_letter_levels_fill_the_column", Level::Trace, "t", "m", {}, " TRACE t: m"},
                      LineCase{"error", Level::Error, "t", "m", {}, " ERROR t: m"},
                      LineCase{"warn", Level::Warn, "t", "m", {}, "  WARN t: m"},
                      LineCase{"debug", Level::Debug, "t", "m", {}, " DEBUG t: m"},
                      LineCase{"no_target", Level::Info, "", "m", {}, "  INFO m"},
                      LineCase{"plain_values_stay_bare",
                               Level::Info,
                               "t",
                               "m",
                               {{"serial", "R58M"},
                                {"path", "C:\\games\\x"},
                                {"ok", true},
                                {"delta", -3},
                                {"ratio", 0.25},
                                {"big", std::numeric_limits<std::uint64_t>::max()}},
                               "  INFO t: m serial=R58M path=C:\\games\\x ok=true delta=-3 ratio=0.25 "
                               "big=18446744073709551615"},
                      LineCase{"values_needing_quotes",
                               Level::Info,
                               "t",
                               "m",
                               {{"space", "a b"},
                                {"equals", "k=v"},
                                {"quote", "say \"hi\""},
                                {"tab", "a\tb"},
                                {"newline", std::string("a\nb\\")},
                                {"bell", "\x07"},
                                {"empty", ""}},
                               "  INFO t: m space=\"a b\" equals=\"k=v\" quote=\"say \\\"hi\\\"\" "
                               "tab=\"a\\tb\" newline=\"a\\nb\\\\\" bell=\"\\x07\" empty=\"\""},
                      LineCase{
                          "numbers_are_never_quoted", Level::Info, "t", "m", {{"v", 1e300}}, "  INFO t: m v=1e+300"},
                      LineCase{"line_breaks_in_message_stay_on_one_line",
                               Level::Warn,
                               "t",
                               "first\nsecond\r",
                               {},
                               "  WARN t: first\\nsecond\\r"}),
    case_names::by_name);

TEST(LevelRange, CoversExactlyTheLevelWord) {
    for (Level level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error}) {
        const std::string line = format_line(kBoot, level, "t", "m", {});
        const TextRange range = level_range(level);
        EXPECT_EQ(line.substr(range.begin, range.end - range.begin), level_label(level));
        EXPECT_EQ(line[range.begin - 1], ' ');
        EXPECT_EQ(line[range.end], ' ');
    }
}

}  // namespace
}  // namespace vokta::log

namespace vokta::log {
namespace {

TEST(JsonLine, CarriesMessageFirstAndKeepsValueKinds) {
    const Field fields[] = {{"bytes", 8},   {"serial", "12"}, {"ok", true},
                            {"ratio", 0.5}, {"offset", -3},   {"note", "a \"b\"\n"}};
    EXPECT_EQ(format_json_line(kBoot, Level::Debug, "vokta_pal", "control out wrote 8 bytes", fields),
              R"({"timestamp":"2026-12-15T19:24:04.123456Z","level":"DEBUG","fields":)"
              R"({"message":"control out wrote 8 bytes","bytes":8,"serial":"12","ok":true,)"
              R"("ratio":0.5,"offset":-3,"note":"a \"b\"\n"},"target":"vokta_pal"})"
              "\n");
}

}  // namespace
}  // namespace vokta::log
