#include "desktop/cursor_link/timestamp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokta::cursor_link {
namespace {

using namespace std::chrono;

struct StampCase {
    system_clock::time_point time;
    std::string text;
};

TEST(Timestamp, CarriesNineDigitsOfSecondsAndStopsAtTheYear9999) {
    const auto day = [](int y, unsigned m, unsigned d) {
        return system_clock::time_point(sys_days(year{y} / month{m} / d));
    };
    const std::vector<StampCase> cases = {
        {day(2025, 3, 4) + 5h + 6min + 7s + 250ms, "2025-03-04T05:06:07.250000000Z"},
        {day(1970, 1, 1), "1970-01-01T00:00:00.000000000Z"},
        {day(2024, 2, 29) + 23h + 59min + 59s + 999999999ns, "2024-02-29T23:59:59.999999999Z"},
        {day(1969, 12, 31) + 23h + 59min + 59s + 1ns, "1969-12-31T23:59:59.000000001Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_timestamp(c.time), c.text);
    }
    const sys_seconds last = sys_days(year{9999} / 12 / 31) + 23h + 59min + 59s;
    EXPECT_EQ(format_timestamp(last, 999999999ns), "9999-12-31T23:59:59.999999999Z");
    EXPECT_EQ(format_timestamp(last + 1s, 0ns), "");
    EXPECT_EQ(format_timestamp(sys_days(year{-1} / 12 / 31), 0ns), "");
    EXPECT_EQ(now_rfc3339().size(), 30U);
}

}  // namespace
}  // namespace vokta::cursor_link
