#pragma once
// Looking up one member of an object by its exact key, for the profile decoders that read a tag
// or a list before (or instead of) decoding the object as a record.
#include <optional>
#include <string_view>

#include "common/json/source.hpp"

namespace vokta::runtime_engine::profile::detail {

// The member's value, or nullopt when the source is no object or lacks the key. Of a key
// repeated in text the last one counts, as in a parsed Value.
std::optional<json::Source> find_member(const json::Source& object, std::string_view key);

}  // namespace vokta::runtime_engine::profile::detail
