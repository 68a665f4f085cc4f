#pragma once
// The JSON codec of the profile's enumerations: a string equal to one spelling, or an object with
// exactly one member whose key is a spelling and whose value is null. Included by the .cpp files
// that decode profile records.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/json/codec.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"

namespace vokta::runtime_engine::profile::detail {

// The index of the spelling `source` names.
json::Result<std::size_t> decode_spelling(const json::Source& source, std::span<const std::string_view> names);

}  // namespace vokta::runtime_engine::profile::detail

namespace vokta::json {

template <runtime_engine::profile::ProfileEnum E>
struct Codec<E> {
    static Result<E> decode(const Source& source) {
        return detail::transform(
            runtime_engine::profile::detail::decode_spelling(source, runtime_engine::profile::Spellings<E>::names),
            [](std::size_t index) { return static_cast<E>(index); });
    }
    static Value encode(E value) { return std::string(runtime_engine::profile::spelling(value)); }
};

}  // namespace vokta::json
