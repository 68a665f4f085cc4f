// Error text and the line/column of a place in a text.
#include <algorithm>

#include <fmt/format.h>

#include "common/json/node.hpp"

namespace vokta::json {

std::string Error::to_string() const {
    if (!has_position()) {
        return message;
    }
    return fmt::format("{} at line {} column {}", message, line, column);
}

namespace detail {

Error error_after(std::string_view text, std::size_t end, std::string message) {
    end = std::min(end, text.size());
    const std::string_view before = text.substr(0, end);
    const std::size_t last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    return Error{std::move(message), lines + 1, end - line_start};
}

Error error_at(std::string_view text, std::size_t offset, std::string message) {
    return error_after(text, offset + 1, std::move(message));
}

}  // namespace detail
}  // namespace vokta::json
