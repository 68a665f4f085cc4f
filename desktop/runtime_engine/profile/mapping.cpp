#include "desktop/runtime_engine/profile/mapping.hpp"

#include <cstddef>
#include <utility>

#include "common/json/decode.hpp"
#include "desktop/runtime_engine/profile/enum_codec.hpp"
#include "desktop/runtime_engine/profile/member_lookup.hpp"

namespace vokta::runtime_engine::profile {

namespace {

template <std::size_t I>
json::Result<Mapping> decode_kind(const json::Source& entry) {
    using Record = std::variant_alternative_t<I, Mapping::Variant>;
    auto record = json::Codec<Record>::decode(entry);
    if (!record) {
        return std::unexpected(std::move(record.error()));
    }
    return Mapping{Mapping::Variant(std::in_place_index<I>, std::move(*record))};
}

template <std::size_t... I>
json::Result<Mapping> decode_kind(std::size_t kind, const json::Source& entry, std::index_sequence<I...>) {
    json::Result<Mapping> out = std::unexpected(json::Error{});
    (void)((kind == I && (out = decode_kind<I>(entry), true)) || ...);
    return out;
}

}  // namespace

std::optional<Mapping> Mapping::from_value(const json::Value& value) {
    auto mapping = json::decode<Mapping>(value);
    if (!mapping) {
        return std::nullopt;
    }
    return std::move(*mapping);
}

std::vector<Mapping> Mapping::decode_list(const std::vector<json::Value>& entries) {
    std::vector<Mapping> out;
    out.reserve(entries.size());
    for (const json::Value& entry : entries) {
        if (auto mapping = from_value(entry)) {
            out.push_back(std::move(*mapping));
        }
    }
    return out;
}

}  // namespace vokta::runtime_engine::profile

namespace vokta::json {

using runtime_engine::profile::Mapping;

Result<Mapping> Codec<Mapping>::decode(const Source& source) {
    if (source.kind() != Kind::object || source.size() == 0) {
        return std::unexpected(source.invalid_type("a mapping entry"));
    }
    const auto tag = runtime_engine::profile::detail::find_member(source, "mappingType");
    if (!tag || tag->kind() != Kind::string) {
        return std::unexpected(source.error("mapping entry without a mappingType"));
    }
    const auto& names = runtime_engine::profile::Spellings<runtime_engine::profile::MapperKind>::names;
    const std::size_t kind = detail::find_name(names, tag->string());
    if (kind == names.size()) {
        return std::unexpected(tag->error(detail::unknown_message("variant", tag->string(), names)));
    }
    return runtime_engine::profile::decode_kind(kind, source,
                                                std::make_index_sequence<std::variant_size_v<Mapping::Variant>>{});
}

}  // namespace vokta::json
