#include "desktop/cursor_link/timestamp.hpp"

#include <cstdio>

namespace vokta::cursor_link {

std::string format_timestamp(std::chrono::sys_seconds seconds, std::chrono::nanoseconds fraction) {
    using namespace std::chrono;
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{seconds - day};
    const int year_number = static_cast<int>(date.year());
    if (year_number < 0 || year_number > 9999 || fraction < 0ns || fraction >= 1s) {
        return {};
    }
    char text[40];
    const int written = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%09lldZ", year_number,
                                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                      static_cast<int>(clock.hours().count()),
                                      static_cast<int>(clock.minutes().count()),
                                      static_cast<int>(clock.seconds().count()),
                                      static_cast<long long>(fraction.count()));
    if (written <= 0 || static_cast<std::size_t>(written) >= sizeof text) {
        return {};
    }
    return text;
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    return format_timestamp(seconds, duration_cast<nanoseconds>(time - seconds));
}

std::string now_rfc3339() { return format_timestamp(std::chrono::system_clock::now()); }

}  // namespace vokta::cursor_link
