#include "desktop/runtime_engine/profile/enum_codec.hpp"

#include <utility>
#include <vector>

#include "common/json/messages.hpp"
#include "common/json/record_codec.hpp"

namespace vokta::runtime_engine::profile::detail {

namespace {

json::Result<std::size_t> find_spelling(std::string_view text, std::span<const std::string_view> names,
                                        const auto& make_error) {
    const std::size_t index = json::detail::find_name(names, text);
    if (index == names.size()) {
        return std::unexpected(make_error(json::detail::unknown_message("variant", text, names)));
    }
    return index;
}

}  // namespace

json::Result<std::size_t> decode_spelling(const json::Source& source, std::span<const std::string_view> names) {
    switch (source.kind()) {
        case json::Kind::string:
            return find_spelling(source.string(), names,
                                 [&](std::string message) { return source.error(std::move(message)); });
        case json::Kind::object: {
            const std::vector<json::Source::Member> members = source.members();
            if (members.size() != 1) {
                return std::unexpected(source.invalid_value("map with a single key"));
            }
            const json::Source::Member& member = members.front();
            auto index = find_spelling(member.key, names,
                                       [&](std::string message) { return member.key_error(std::move(message)); });
            if (index && !member.value.is_null()) {
                return std::unexpected(member.value.invalid_type("unit variant"));
            }
            return index;
        }
        default: return std::unexpected(source.invalid_type("string or map"));
    }
}

}  // namespace vokta::runtime_engine::profile::detail
