#pragma once
// How a value is named in decode messages ("invalid type: <this>, expected ..."): null,
// boolean `true`, integer `-5`, floating point `2.5`, string "text", sequence, map.
#include <string>
#include <string_view>

#include "common/json/source.hpp"

namespace vokta::json {

std::string describe(const Source& value);
std::string describe(const Value& value);

// floating point `30.0`: shortest round-trip digits, never an exponent, whole values keep ".0".
std::string describe_float(double value);

// 30.0: the same digits without the wording around them; for log lines.
std::string float_text(double value);

// string "a\"b": quotes, backslashes and control characters escaped.
std::string describe_string(std::string_view text);

// "a\"b": the text between double quotes, escaped as describe_string escapes it; for log lines.
std::string quoted(std::string_view text);

}  // namespace vokta::json
