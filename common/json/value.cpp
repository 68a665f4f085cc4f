// Parsing to a Value and the helpers that keep map objects in byte order.
#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/node.hpp"
#include "common/json/value.hpp"
#include "common/json/verbatim.hpp"

namespace vokta::json {
namespace {

using Members = std::vector<std::pair<std::string, Value>>;

constexpr auto key_less = [](const auto& a, const auto& b) { return a.first < b.first; };

// A map object of the members: byte-sorted, of repeated keys the last one.
Value map_of(Members members) {
    std::stable_sort(members.begin(), members.end(), key_less);
    Value object = Value::object();
    auto& out = object.get_ref<Value::object_t&>();
    out.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) {
            continue;
        }
        out.emplace_back(std::move(members[i].first), std::move(members[i].second));
    }
    return object;
}

}  // namespace

Result<Value> parse(std::string_view text) {
    auto tree = detail::parse_tree(text);
    if (!tree) {
        return std::unexpected(std::move(tree.error()));
    }
    return detail::to_value(*tree);
}

void sort_keys(Value& value) {
    if (value.is_object()) {
        auto& members = value.get_ref<Value::object_t&>();
        for (auto& member : members) {
            sort_keys(member.second);
        }
        if (!std::is_sorted(members.begin(), members.end(), key_less)) {
            Members moved;
            moved.reserve(members.size());
            for (auto& member : members) {
                moved.emplace_back(member.first, std::move(member.second));
            }
            value = map_of(std::move(moved));
        }
    } else if (value.is_array()) {
        for (Value& element : value) {
            sort_keys(element);
        }
    }
}

Value verbatim(std::string_view json_text) {
    return Value::binary(std::vector<std::uint8_t>(json_text.begin(), json_text.end()), detail::verbatim_subtype);
}

Value map_object(std::initializer_list<std::pair<std::string, Value>> members) { return map_of(Members(members)); }

void map_insert(Value& object, std::string key, Value member) {
    if (object.is_null()) {
        object = Value::object();
    }
    auto& members = object.get_ref<Value::object_t&>();
    const auto place = std::lower_bound(members.begin(), members.end(), key,
                                        [](const auto& m, const std::string& k) { return m.first < k; });
    if (place != members.end() && place->first == key) {
        place->second = std::move(member);
        return;
    }
    // The keys are const, so the members after the new one are moved off and put back.
    const auto index = static_cast<std::size_t>(place - members.begin());
    Members tail;
    while (members.size() > index) {
        tail.emplace_back(members.back().first, std::move(members.back().second));
        members.pop_back();
    }
    members.emplace_back(std::move(key), std::move(member));
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        members.emplace_back(std::move(it->first), std::move(it->second));
    }
}

namespace detail {

Value to_value(const Node& node) {
    switch (node.kind) {
        case Kind::null: return nullptr;
        case Kind::boolean: return node.boolean;
        case Kind::unsigned_integer: return node.unsigned_integer;
        case Kind::signed_integer: return node.signed_integer;
        case Kind::floating: return node.floating;
        case Kind::string: return node.string;
        case Kind::array: {
            Value array = Value::array();
            auto& out = array.get_ref<Value::array_t&>();
            out.reserve(node.elements.size());
            for (const Node& element : node.elements) {
                out.push_back(to_value(element));
            }
            return array;
        }
        case Kind::object: {
            Members members;
            members.reserve(node.members.size());
            for (const NodeMember& member : node.members) {
                members.emplace_back(member.key, to_value(member.value));
            }
            return map_of(std::move(members));
        }
    }
    return nullptr;
}

}  // namespace detail
}  // namespace vokta::json
