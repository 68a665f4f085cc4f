#pragma once
// The JSON value every module reads and writes, and the text forms of it.
//
// Two kinds of object live in a Value. A record object keeps the member order its type declares
// (the encoder appends members in that order). A map object, assembled at run time or parsed from
// text, keeps its keys in ascending byte order at every depth, so equal maps print equal text.
//
// Only nlohmann/json_fwd.hpp is included here; code that holds a Value (calls parse, builds or
// reads values) includes <nlohmann/json.hpp> or common/json/decode.hpp in its .cpp file.
#include <cstddef>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace vokta::json {

using Value = nlohmann::ordered_json;

// A failed parse or decode. Errors found in text carry the 1-based line and the column of the
// offending character (for an early end of text: the last character, column 0 on an empty line).
struct Error {
    std::string message;
    std::size_t line = 0;  // 0: the error has no position
    std::size_t column = 0;

    bool has_position() const { return line != 0; }

    // "<message> at line <L> column <C>", or the message alone when there is no position.
    std::string to_string() const;
};

template <class T>
using Result = std::expected<T, Error>;

// Strict parse: every object of the result is a map object (byte-sorted; a repeated key: the
// last one wins). Nesting deeper than 128 arrays/objects is refused.
Result<Value> parse(std::string_view text);

// Compact text, members in the Value's own order. NaN and infinities print as null; floating
// values print in the shortest form that reads back exactly and keep ".0" when whole.
std::string to_string(const Value& value);

// The same with a 2-space indent.
std::string to_string_pretty(const Value& value);

// Puts the keys of every object in the value, at every depth, in ascending byte order.
void sort_keys(Value& value);

// A map object from the given members, sorted by key; of repeated keys the last one wins.
// The members are taken as given: nested objects are not sorted.
Value map_object(std::initializer_list<std::pair<std::string, Value>> members);

// Sets `key` in a map object, keeping the byte order of its keys (a null value becomes an empty
// object first). Replaces the member when the key is there already.
void map_insert(Value& object, std::string key, Value member);

}  // namespace vokta::json
