#include "desktop/account/session/auth_args.hpp"

#include <array>
#include <utility>

namespace vokta::session {
namespace {

// How the decoder describes a value (common/json/describe.cpp): the kind, then the value in
// backticks or quotes. The kinds that carry no value ("null", "sequence", "map") pass unchanged.
struct Described {
    std::string_view lead;  // up to and with the opening mark
    std::string_view kind;
    char close;
};

constexpr std::array<Described, 4> kDescribed = {{
    {"string \"", "string", '"'},
    {"integer `", "integer", '`'},
    {"floating point `", "floating point", '`'},
    {"boolean `", "boolean", '`'},
}};

// The length of the description at the start of `text` and its kind, or nothing.
std::optional<std::pair<std::size_t, std::string_view>> described_value(std::string_view text) {
    for (const Described& d : kDescribed) {
        if (!text.starts_with(d.lead)) {
            continue;
        }
        for (std::size_t i = d.lead.size(); i < text.size(); ++i) {
            if (d.close == '"' && text[i] == '\\') {
                ++i;  // an escaped character, the closing quote among them
                continue;
            }
            if (text[i] == d.close) {
                return std::pair{i + 1, d.kind};
            }
        }
        return std::pair{text.size(), d.kind};  // cut off: nothing of it stays
    }
    return std::nullopt;
}

}  // namespace

std::string without_values(std::string_view message) {
    for (const std::string_view prefix : {std::string_view("invalid type: "), std::string_view("invalid value: ")}) {
        if (!message.starts_with(prefix)) {
            continue;
        }
        const std::string_view rest = message.substr(prefix.size());
        if (const auto value = described_value(rest)) {
            return std::string(prefix) + std::string(value->second) + std::string(rest.substr(value->first));
        }
    }
    return std::string(message);
}

}  // namespace vokta::session
