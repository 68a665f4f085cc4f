#pragma once
// Pieces of compact JSON text appended straight to a string, for the objects the fingerprints
// hash: writing them directly is many times faster than building generic values and sorting
// them. The writer of an object puts its keys in byte order itself.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/escape.hpp"

namespace vokta::firewall::canonical {

inline void quoted(std::string& out, std::string_view text) {
    json::detail::append_quoted(out, text, json::detail::Quoting::json);
}

// A word of the system's vocabulary, which never needs escaping.
inline void word(std::string& out, std::string_view text) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
}

inline void number(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

inline void boolean(std::string& out, bool value) { out.append(value ? "true" : "false"); }

inline void optional_text(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        quoted(out, *text);
    } else {
        out.append("null");
    }
}

inline void optional_bool(std::string& out, const std::optional<bool>& value) {
    if (value) {
        boolean(out, *value);
    } else {
        out.append("null");
    }
}

// `[item,...]`, each item written by `write`.
template <class Items, class Write>
void list(std::string& out, const Items& items, Write write) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) out.push_back(',');
        first = false;
        write(item);
    }
    out.push_back(']');
}

// `{"<key>":[item,...]}`, the tagged list form of the rule conditions.
template <class Items, class Write>
void keyed_list(std::string& out, std::string_view key, const Items& items, Write write) {
    out.append("{\"").append(key).append("\":");
    list(out, items, write);
    out.push_back('}');
}

}  // namespace vokta::firewall::canonical
