#include "common/time.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

SystemTime at(year_month_day date, nanoseconds since_midnight = 0ns) {
    return SystemTime{duration_cast<SystemTime::duration>(sys_days{date}.time_since_epoch() + since_midnight)};
}

constexpr nanoseconds clock_time(int h, int m, int s, std::int64_t ns = 0) {
    return hours{h} + minutes{m} + seconds{s} + nanoseconds{ns};
}

template <class Time>
struct FormatCase {
    const char* name;
    Time time;
    SecondFraction fraction;
    const char* text;
};

template <class Time>
void expect_texts(const std::vector<FormatCase<Time>>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(format_rfc3339(c.time, c.fraction), c.text) << c.name;
    }
}

TEST(Rfc3339Format, WritesUtcTextCutToThePrecision) {
    const auto evening = at(2026y / 12 / 15, clock_time(19, 24, 4, 123'456'789));
    expect_texts<SystemTime>({
        {"millis", evening, SecondFraction::millis, "2026-12-15T19:24:04.123Z"},
        {"seconds", evening, SecondFraction::none, "2026-12-15T19:24:04Z"},
        {"micros", evening, SecondFraction::micros, "2026-12-15T19:24:04.123456Z"},
        {"nanos", evening, SecondFraction::nanos, "2026-12-15T19:24:04.123456789Z"},
        {"zero nanos kept", at(2026y / 1 / 2), SecondFraction::nanos, "2026-01-02T00:00:00.000000000Z"},
        {"cut, not rounded", at(2026y / 12 / 31, clock_time(23, 59, 59, 999'999'999)), SecondFraction::millis,
         "2026-12-31T23:59:59.999Z"},
        {"zero fraction kept", at(2026y / 1 / 2), SecondFraction::micros, "2026-01-02T00:00:00.000000Z"},
        {"epoch", SystemTime{}, SecondFraction::millis, "1970-01-01T00:00:00.000Z"},
        {"before the epoch", SystemTime{} - 1ns, SecondFraction::millis, "1969-12-31T23:59:59.999Z"},
        {"leap day", at(2024y / 2 / 29, clock_time(12, 0, 0)), SecondFraction::none, "2024-02-29T12:00:00Z"},
    });
}

// Clocks coarser than nanoseconds reach far past the years a four-digit year can write.
TEST(Rfc3339Format, HoldsInstantsOutsideTheFourDigitYearsToItsFirstAndLastInstant) {
    expect_texts<sys_seconds>({
        {"last second", sys_days{9999y / 12 / 31} + 86'399s, SecondFraction::none, "9999-12-31T23:59:59Z"},
        {"year 10000", sys_days{year{10000} / 1 / 1}, SecondFraction::nanos, "9999-12-31T23:59:59.999999999Z"},
        {"year 10000 in millis", sys_days{year{10000} / 1 / 1}, SecondFraction::millis, "9999-12-31T23:59:59.999Z"},
        {"largest count", sys_seconds::max(), SecondFraction::none, "9999-12-31T23:59:59Z"},
        {"year 0", sys_days{year{0} / 1 / 1}, SecondFraction::millis, "0000-01-01T00:00:00.000Z"},
        {"three-digit year", sys_days{year{999} / 6 / 1}, SecondFraction::none, "0999-06-01T00:00:00Z"},
        {"before year 0", sys_days{year{-1} / 12 / 31}, SecondFraction::none, "0000-01-01T00:00:00Z"},
        {"smallest count", sys_seconds::min(), SecondFraction::micros, "0000-01-01T00:00:00.000000Z"},
    });
}

struct ParseCase {
    const char* text;
    std::optional<SystemTime> time;
};

TEST(Rfc3339Parse, ReadsZuluOffsetsAndFractions) {
    const auto base = at(2026y / 12 / 15, clock_time(19, 24, 4));
    const std::vector<ParseCase> cases = {
        {"2026-12-15T19:24:04Z", base},
        {"2026-12-15t19:24:04z", base},
        {"2026-12-15T19:24:04.123Z", base + 123ms},
        {"2026-12-15T19:24:04.5Z", base + 500ms},
        {"2026-12-15T19:24:04.123456789Z", base + 123'456'789ns},
        {"2026-12-15T19:24:04.1234567891234Z", base + 123'456'789ns},
        {"2026-12-15T21:24:04+02:00", base},
        {"2026-12-15T13:54:04.250-05:30", base + 250ms},
        {"2026-12-16T00:24:04+05:00", base},
        {"2026-12-15T19:24:04-00:00", base},
        {"2024-02-29T00:00:00Z", at(2024y / 2 / 29)},
        {"1969-12-31T23:59:59.999Z", SystemTime{} - 1ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_rfc3339(c.text), c.time) << c.text;
    }
}

TEST(Rfc3339Parse, RefusesMalformedAndImpossibleTexts) {
    const std::vector<const char*> bad = {
        "",
        "2026-12-15",
        "2026-12-15T19:24:04",         // no zone
        "2026-12-15 19:24:04Z",        // space for T
        "2026-12-15T19:24Z",           // no seconds
        "2026-12-15T19:24:04.Z",       // empty fraction
        "2026-12-15T19:24:04,5Z",      // comma fraction
        "2026-2-15T19:24:04Z",         // short month
        "+2026-12-15T19:24:04Z",
        " 2026-12-15T19:24:04Z",
        "2026-12-15T19:24:04Z ",
        "2026-12-15T19:24:04ZZ",
        "2026-13-01T00:00:00Z",
        "2026-00-01T00:00:00Z",
        "2026-02-29T00:00:00Z",        // not a leap year
        "2026-04-31T00:00:00Z",
        "2026-12-00T00:00:00Z",
        "2026-12-15T24:00:00Z",
        "2026-12-15T19:60:00Z",
        "2026-12-31T23:59:60Z",        // leap second
        "2026-12-15T19:24:04+24:00",
        "2026-12-15T19:24:04+02:60",
        "2026-12-15T19:24:04+0200",
        "2026-12-15T19:24:04+02",
        "2026-12-15T19:24:04UTC",
        "2026-12-15T19:2a:04Z",
        "1600-01-01T00:00:00Z",        // before system_clock's range
        "9999-12-31T23:59:59Z",        // after it
    };
    for (const char* text : bad) {
        EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
    }
}

TEST(Rfc3339, FormattedTextParsesBackToTheCutInstant) {
    const std::vector<SystemTime> times = {
        at(2026y / 12 / 15, clock_time(19, 24, 4, 123'456'789)),
        at(2000y / 1 / 1),
        SystemTime{} - 1ns,
        at(1980y / 6 / 30, clock_time(23, 59, 59, 999'999'999)),
    };
    for (const auto time : times) {
        EXPECT_EQ(parse_rfc3339(format_rfc3339(time, SecondFraction::none)), floor<seconds>(time));
        EXPECT_EQ(parse_rfc3339(format_rfc3339(time, SecondFraction::millis)), floor<milliseconds>(time));
        EXPECT_EQ(parse_rfc3339(format_rfc3339(time, SecondFraction::micros)), floor<microseconds>(time));
    }
}

TEST(UtcDate, IsTheCalendarDayInUtc) {
    EXPECT_EQ(utc_date(at(2026y / 12 / 15, clock_time(23, 59, 59, 999'999'999))), "2026-12-15");
    EXPECT_EQ(utc_date(at(2026y / 12 / 16)), "2026-12-16");
    EXPECT_EQ(utc_date(SystemTime{} - 1ns), "1969-12-31");
}

TEST(UnixMillis, RoundsTowardsThePast) {
    EXPECT_EQ(unix_millis(SystemTime{}), 0);
    EXPECT_EQ(unix_millis(SystemTime{} + 1999us), 1);
    EXPECT_EQ(unix_millis(SystemTime{} - 1ns), -1);
    EXPECT_EQ(unix_millis(at(2026y / 12 / 15, clock_time(19, 24, 4, 123'900'000))), 1'797'362'644'123);
}

struct ElapsedCase {
    const char* name;
    nanoseconds since;
    nanoseconds now;
    std::uint64_t whole_ms;
    double ms;
};

TEST(Elapsed, MeasuresBetweenSteadyInstants) {
    const std::vector<ElapsedCase> cases = {
        {"same instant", 5ms, 5ms, 0, 0.0},
        {"fraction cut", 0ns, 1'999'999ns, 1, 1.999999},
        {"exact", 1s, 3s, 2000, 2000.0},
        {"sub-millisecond", 0ns, 250us, 0, 0.25},
        {"now before since", 3ms, 1'500us, 0, -1.5},
    };
    const SteadyTime origin{};
    for (const auto& c : cases) {
        const SteadyTime since = origin + c.since;
        const SteadyTime now = origin + c.now;
        EXPECT_EQ(elapsed_ms(since, now), c.whole_ms) << c.name;
        EXPECT_DOUBLE_EQ(ms_between(since, now), c.ms) << c.name;
    }
}

}  // namespace
}  // namespace vokta::common
