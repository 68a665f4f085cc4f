#include "common/time.hpp"

#include <fmt/format.h>

namespace vokta::common {
namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::seconds;

// A left-to-right reader over the fixed-layout fields of an RFC 3339 text.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    std::optional<int> digits(std::size_t count) {
        if (text_.size() - pos_ < count) return std::nullopt;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = text_[pos_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        pos_ += count;
        return value;
    }

    // Consumes the next character when it is one of `choices`, and returns it.
    std::optional<char> one_of(std::string_view choices) {
        if (pos_ == text_.size() || choices.find(text_[pos_]) == std::string_view::npos) {
            return std::nullopt;
        }
        return text_[pos_++];
    }

    bool expect(char c) { return one_of(std::string_view(&c, 1)).has_value(); }

    // The second's fraction after a '.', as nanoseconds; at least one digit.
    std::optional<std::chrono::nanoseconds> fraction() {
        std::int64_t nanos = 0;
        std::size_t count = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (count < 9) nanos = nanos * 10 + (text_[pos_] - '0');
            ++count;
            ++pos_;
        }
        if (count == 0) return std::nullopt;
        for (; count < 9; ++count) nanos *= 10;
        return std::chrono::nanoseconds(nanos);
    }

    bool at_end() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

struct Offset {
    int sign = 0;
    int hours = 0;
    int minutes = 0;
};

std::string date_text(const std::chrono::year_month_day& date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::optional<Offset> read_offset(FieldReader& reader) {
    const auto designator = reader.one_of("Zz+-");
    if (!designator) return std::nullopt;
    if (*designator == 'Z' || *designator == 'z') return Offset{};
    const auto hours = reader.digits(2);
    if (!hours || !reader.expect(':')) return std::nullopt;
    const auto minutes = reader.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    return Offset{*designator == '-' ? -1 : 1, *hours, *minutes};
}

}  // namespace

namespace detail {

std::string format_rfc3339(std::chrono::sys_seconds whole, std::chrono::nanoseconds below_second,
                           SecondFraction fraction) {
    // The bounds are checked before any calendar arithmetic: far instants overflow a day count.
    constexpr std::chrono::sys_seconds first{std::chrono::sys_days{std::chrono::year{0} / 1 / 1}};
    constexpr std::chrono::sys_seconds last{std::chrono::sys_days{std::chrono::year{9999} / 12 / 31} +
                                            std::chrono::hours{23} + std::chrono::minutes{59} + seconds{59}};
    if (whole < first) {
        whole = first;
        below_second = std::chrono::nanoseconds{0};
    } else if (whole > last) {
        whole = last;
        below_second = seconds{1} - std::chrono::nanoseconds{1};
    }
    const auto day = floor<days>(whole);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{whole - day};

    std::string text = date_text(date) + fmt::format("T{:02}:{:02}:{:02}", clock.hours().count(),
                                                     clock.minutes().count(), clock.seconds().count());
    switch (fraction) {
        case SecondFraction::none: break;
        case SecondFraction::millis:
            text += fmt::format(".{:03}", floor<std::chrono::milliseconds>(below_second).count());
            break;
        case SecondFraction::micros:
            text += fmt::format(".{:06}", floor<std::chrono::microseconds>(below_second).count());
            break;
        case SecondFraction::nanos: text += fmt::format(".{:09}", below_second.count()); break;
    }
    text += 'Z';
    return text;
}

}  // namespace detail

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
    FieldReader reader(text);
    const auto year = reader.digits(4);
    if (!year || !reader.expect('-')) return std::nullopt;
    const auto month = reader.digits(2);
    if (!month || !reader.expect('-')) return std::nullopt;
    const auto day = reader.digits(2);
    if (!day || !reader.one_of("Tt")) return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.expect(':')) return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.expect(':')) return std::nullopt;
    const auto second = reader.digits(2);
    if (!second) return std::nullopt;
    std::chrono::nanoseconds below_second{0};
    if (reader.expect('.')) {
        const auto fraction = reader.fraction();
        if (!fraction) return std::nullopt;
        below_second = *fraction;
    }
    const auto offset = read_offset(reader);
    if (!offset || !reader.at_end()) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

    const seconds local = std::chrono::sys_days{date}.time_since_epoch() + std::chrono::hours{*hour} +
                          std::chrono::minutes{*minute} + seconds{*second};
    const seconds utc = local -
                        offset->sign * (std::chrono::hours{offset->hours} + std::chrono::minutes{offset->minutes});

    // One second of margin at the top keeps the added fraction from overflowing the clock.
    using Duration = SystemTime::duration;
    constexpr auto lowest = std::chrono::ceil<seconds>(Duration::min());
    constexpr auto highest = floor<seconds>(Duration::max()) - seconds{1};
    if (utc < lowest || utc > highest) return std::nullopt;
    return SystemTime{std::chrono::duration_cast<Duration>(utc) + std::chrono::duration_cast<Duration>(below_second)};
}

std::string utc_date(SystemTime time) { return date_text(std::chrono::year_month_day{floor<days>(time)}); }

std::int64_t unix_millis(SystemTime time) { return floor<std::chrono::milliseconds>(time.time_since_epoch()).count(); }

std::uint64_t elapsed_ms(SteadyTime since, SteadyTime now) {
    if (now <= since) return 0;
    return static_cast<std::uint64_t>(floor<std::chrono::milliseconds>(now - since).count());
}

double ms_between(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace vokta::common
