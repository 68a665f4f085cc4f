#include "common/log/layout.hpp"

#include <fmt/format.h>

namespace vokta::log {
namespace {

constexpr std::size_t kTimestampWidth = std::string_view("2026-12-15T19:24:04.123456Z").size();
constexpr std::size_t kLevelWidth = 5;

bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool needs_quotes(std::string_view value) {
    if (value.empty()) return true;
    for (char c : value) {
        if (c == ' ' || c == '=' || c == '"' || is_control(c)) return true;
    }
    return false;
}

// Control characters become backslash escapes; inside quotes '"' and '\' are escaped too.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
    for (char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"':
            case '\\':
                if (quoted) out += '\\';
                out += c;
                break;
            default:
                if (is_control(c)) {
                    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
}

void append_field(std::string& out, const Field& field) {
    out += ' ';
    out += field.key();
    out += '=';
    if (field.is_text() && needs_quotes(field.value())) {
        out += '"';
        append_escaped(out, field.value(), true);
        out += '"';
    } else {
        out += field.value();
    }
}

}  // namespace

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(time);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss clock_time{micros - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       clock_time.hours().count(), clock_time.minutes().count(), clock_time.seconds().count(),
                       clock_time.subseconds().count());
}

std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields) {
    std::string line = format_timestamp(time);
    line.reserve(kTimestampWidth + kLevelWidth + target.size() + message.size() + 64);
    fmt::format_to(std::back_inserter(line), " {:>5} ", level_label(level));
    if (!target.empty()) {
        append_escaped(line, target, false);
        line += ": ";
    }
    append_escaped(line, message, false);
    for (const Field& field : fields) append_field(line, field);
    line += '\n';
    return line;
}

TextRange level_range(Level level) noexcept {
    const std::size_t end = kTimestampWidth + 1 + kLevelWidth;
    return {end - level_label(level).size(), end};
}

}  // namespace vokta::log
