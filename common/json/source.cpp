#include "common/json/source.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json/describe.hpp"
#include "common/json/node.hpp"

namespace vokta::json {

Kind Source::kind() const {
    if (node_ != nullptr) {
        return node_->kind;
    }
    using Type = Value::value_t;
    switch (value_->type()) {
        case Type::boolean: return Kind::boolean;
        case Type::number_integer: return Kind::signed_integer;
        case Type::number_unsigned: return Kind::unsigned_integer;
        case Type::number_float: return Kind::floating;
        case Type::string: return Kind::string;
        case Type::array: return Kind::array;
        case Type::object: return Kind::object;
        case Type::null:
        case Type::discarded:
        case Type::binary:  // only a verbatim text, which is written and never read: nothing
            return Kind::null;
    }
    return Kind::null;
}

bool Source::boolean() const {
    if (node_ != nullptr) {
        return node_->boolean;
    }
    return value_->is_boolean() && value_->get<bool>();
}

std::uint64_t Source::unsigned_integer() const {
    if (node_ != nullptr) {
        return node_->unsigned_integer;
    }
    return value_->is_number_unsigned() ? value_->get<std::uint64_t>() : 0;
}

std::int64_t Source::signed_integer() const {
    if (node_ != nullptr) {
        return node_->signed_integer;
    }
    return value_->is_number_integer() && !value_->is_number_unsigned() ? value_->get<std::int64_t>() : 0;
}

double Source::floating() const {
    if (node_ != nullptr) {
        return node_->floating;
    }
    return value_->is_number_float() ? value_->get<double>() : 0.0;
}

std::string_view Source::string() const {
    if (node_ != nullptr) {
        return node_->string;
    }
    return value_->is_string() ? std::string_view(value_->get_ref<const std::string&>()) : std::string_view();
}

std::size_t Source::size() const {
    if (node_ != nullptr) {
        return node_->kind == Kind::object ? node_->members.size() : node_->elements.size();
    }
    return value_->is_array() || value_->is_object() ? value_->size() : 0;
}

Source Source::element(std::size_t index) const {
    if (node_ != nullptr) {
        return Source(node_->elements.at(index), text_);
    }
    return Source(value_->get_ref<const Value::array_t&>().at(index));
}

std::vector<Source::Member> Source::members() const {
    std::vector<Member> out;
    if (node_ != nullptr) {
        out.reserve(node_->members.size());
        for (const detail::NodeMember& member : node_->members) {
            out.push_back(Member{member.key, Source(member.value, text_), member.key_end});
        }
        return out;
    }
    if (!value_->is_object()) {
        return out;
    }
    const auto& members = value_->get_ref<const Value::object_t&>();
    out.reserve(members.size());
    for (const auto& [key, value] : members) {
        out.push_back(Member{key, Source(value), 0});
    }
    const auto by_key = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (!std::is_sorted(out.begin(), out.end(), by_key)) {
        std::sort(out.begin(), out.end(), by_key);
    }
    return out;
}

Value Source::to_value() const { return node_ != nullptr ? detail::to_value(*node_) : *value_; }

Error Source::error(std::string message) const {
    if (node_ == nullptr) {
        return Error{std::move(message)};
    }
    return detail::error_after(text_, node_->end, std::move(message));
}

Error Source::invalid_type(std::string_view expected) const {
    return error(fmt::format("invalid type: {}, expected {}", describe(*this), expected));
}

Error Source::invalid_value(std::string_view expected) const {
    return error(fmt::format("invalid value: {}, expected {}", describe(*this), expected));
}

Error Source::invalid_length(std::size_t length, std::string_view expected) const {
    return error(fmt::format("invalid length {}, expected {}", length, expected));
}

Error Source::Member::key_error(std::string message) const {
    if (!value.from_text()) {
        return Error{std::move(message)};
    }
    return detail::error_after(value.text_, key_end, std::move(message));
}

TextTree::TextTree(std::unique_ptr<detail::Node> root, std::string_view text) : root_(std::move(root)), text_(text) {}
TextTree::TextTree(TextTree&&) noexcept = default;
TextTree& TextTree::operator=(TextTree&&) noexcept = default;
TextTree::~TextTree() = default;

Result<TextTree> TextTree::parse(std::string_view text) {
    auto root = detail::parse_tree(text);
    if (!root) {
        return std::unexpected(std::move(root.error()));
    }
    return TextTree(std::make_unique<detail::Node>(std::move(*root)), text);
}

Source TextTree::root() const { return Source(*root_, text_); }

}  // namespace vokta::json
