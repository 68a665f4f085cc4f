#pragma once
// The tree the strict text parser builds. Unlike a Value it keeps members in text order with
// repeated keys, and the offset where each value and key ends, which typed decoding from text
// reports. (nlohmann's parser gives neither, so the text parser is this library's own.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/source.hpp"

namespace vokta::json::detail {

struct NodeMember;

struct Node {
    Kind kind = Kind::null;
    bool boolean = false;
    std::uint64_t unsigned_integer = 0;
    std::int64_t signed_integer = 0;
    double floating = 0.0;
    std::string string;
    std::vector<Node> elements;
    std::vector<NodeMember> members;
    std::size_t end = 0;  // offset just past the value
};

struct NodeMember {
    std::string key;
    std::size_t key_end = 0;  // offset just past the key's closing quote
    Node value;
};

inline constexpr int max_depth = 128;

// Parses one JSON text (whitespace around it allowed) into a tree.
Result<Node> parse_tree(std::string_view text);

// The Value form of a tree: map objects, a repeated key's last value winning.
Value to_value(const Node& node);

// The error for the character at `offset` (an offset at the end: the text ended early).
Error error_at(std::string_view text, std::size_t offset, std::string message);

// The same for the position just after the `end` first characters.
Error error_after(std::string_view text, std::size_t end, std::string message);

}  // namespace vokta::json::detail
