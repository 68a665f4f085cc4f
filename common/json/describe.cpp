#include "common/json/describe.hpp"

#include <fmt/format.h>

#include "common/json/escape.hpp"
#include "common/json/number_text.hpp"

namespace vokta::json {

std::string describe(const Source& value) {
    switch (value.kind()) {
        case Kind::null: return "null";
        case Kind::boolean: return value.boolean() ? "boolean `true`" : "boolean `false`";
        case Kind::unsigned_integer: return fmt::format("integer `{}`", value.unsigned_integer());
        case Kind::signed_integer: return fmt::format("integer `{}`", value.signed_integer());
        case Kind::floating: return describe_float(value.floating());
        case Kind::string: return describe_string(value.string());
        case Kind::array: return "sequence";
        case Kind::object: return "map";
    }
    return "null";
}

std::string describe(const Value& value) { return describe(Source(value)); }

std::string describe_float(double value) { return fmt::format("floating point `{}`", detail::plain_float(value)); }

std::string float_text(double value) { return detail::plain_float(value); }

std::string describe_string(std::string_view text) { return "string " + quoted(text); }

std::string quoted(std::string_view text) {
    std::string out;
    detail::append_quoted(out, text, detail::Quoting::message);
    return out;
}

}  // namespace vokta::json
