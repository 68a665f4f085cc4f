#pragma once
// Strict typed decoding and encoding: every type declared through record.hpp, and every type
// with a Codec (codec.hpp), decodes from a Value or straight from text and encodes back.
//
// Road A, decode<T>(value): object members are visited in ascending byte order of their keys;
// errors have no position. Road B, decode_text<T>(text): members are visited in text order, a
// record member given twice is refused ("duplicate field `x`"), and errors carry " at line L
// column C", placed just after the offending value (for key errors: just after the key).
// A nested failure surfaces as its innermost message, without a path.
#include <string>
#include <string_view>
#include <utility>

#include "common/json/codec.hpp"
#include "common/json/enum_codec.hpp"
#include "common/json/record_codec.hpp"
#include "common/json/source.hpp"
#include "common/json/value.hpp"

namespace vokta::json {

template <class T>
Result<T> decode(const Value& value) {
    return Codec<T>::decode(Source(value));
}

// Syntax errors are reported before decode errors, wherever they sit in the text.
template <class T>
Result<T> decode_text(std::string_view text) {
    auto tree = TextTree::parse(text);
    if (!tree) {
        return std::unexpected(std::move(tree.error()));
    }
    return Codec<T>::decode(tree->root());
}

// Records in declared member order, maps sorted by key.
template <class T>
Value encode(const T& value) {
    return Codec<T>::encode(value);
}

template <class T>
std::string encode_text(const T& value) {
    return to_string(encode(value));
}

}  // namespace vokta::json
