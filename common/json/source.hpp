#pragma once
// What a codec decodes from: one value on either road. Road A reads a json::Value (object
// members in ascending byte order, no positions); road B reads the tree parsed from text (members
// in text order with repeated keys kept, and errors placed just after the offending value).
// Codecs are written once against this handle and serve both roads. A Source is a small view:
// the Value or text tree it reads must outlive it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"

namespace vokta::json {

namespace detail {
struct Node;
}

enum class Kind { null, boolean, unsigned_integer, signed_integer, floating, string, array, object };

class Source {
public:
    struct Member;

    // Road A.
    explicit Source(const Value& value) : value_(&value) {}
    // Road B: `text` is the text the node was parsed from (for positions).
    Source(const detail::Node& node, std::string_view text) : node_(&node), text_(text) {}

    Kind kind() const;
    bool is_null() const { return kind() == Kind::null; }
    bool from_text() const { return node_ != nullptr; }

    // The scalar of the matching kind; the others read as false, 0 or empty.
    bool boolean() const;
    std::uint64_t unsigned_integer() const;
    std::int64_t signed_integer() const;
    double floating() const;
    std::string_view string() const;

    // Arrays: the element count and one element. Objects: size() is the member count.
    std::size_t size() const;
    Source element(std::size_t index) const;

    // The members of an object in the road's visiting order (empty for other kinds).
    std::vector<Member> members() const;

    // The value as a json::Value (from text: objects byte-sorted, a repeated key: last wins).
    Value to_value() const;

    // An error about this value, placed just after it on the text road.
    Error error(std::string message) const;
    // "invalid type: <this value>, expected <expected>", and its "invalid value" sibling.
    Error invalid_type(std::string_view expected) const;
    Error invalid_value(std::string_view expected) const;
    // "invalid length <n>, expected <expected>".
    Error invalid_length(std::size_t length, std::string_view expected) const;

private:
    const Value* value_ = nullptr;
    const detail::Node* node_ = nullptr;
    std::string_view text_;
};

struct Source::Member {
    std::string_view key;
    Source value;
    std::size_t key_end = 0;  // text road: offset just past the key's closing quote

    // An error about the key (unknown or repeated field), placed just after the key.
    Error key_error(std::string message) const;
};

// Text parsed for road B. The text must outlive the tree and every Source taken from it.
class TextTree {
public:
    static Result<TextTree> parse(std::string_view text);

    TextTree(TextTree&&) noexcept;
    TextTree& operator=(TextTree&&) noexcept;
    ~TextTree();

    Source root() const;

private:
    TextTree(std::unique_ptr<detail::Node> root, std::string_view text);

    std::unique_ptr<detail::Node> root_;
    std::string_view text_;
};

}  // namespace vokta::json
