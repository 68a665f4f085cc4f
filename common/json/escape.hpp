#pragma once
// Quoted string text, shared by the JSON writer and the messages that name a string value.
#include <string>
#include <string_view>

namespace vokta::json::detail {

enum class Quoting {
    json,     // \b \f \n \r \t and \u00XX for the other control characters
    message,  // \n \r \t and \u00XX for the other control characters, DEL included
};

void append_quoted(std::string& out, std::string_view text, Quoting quoting);

}  // namespace vokta::json::detail
