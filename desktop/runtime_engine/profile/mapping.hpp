#pragma once
// One mapping entry of a scene, decoded by its "mappingType" tag when the engine builds a scene's
// mappers. This never fails a load: an entry that does not decode is left out.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/profile/aiming_mappings.hpp"
#include "desktop/runtime_engine/profile/basic_mappings.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"
#include "desktop/runtime_engine/profile/macro_mapping.hpp"

namespace vokta::runtime_engine::profile {

// The index by which the mapper set dispatches; the order of the "mappingType" spellings.
enum class MapperKind : std::uint8_t { Tap, Dpad, Aiming, FreeLook, SimpleSwipe, Macro, Recoil };

template <>
struct Spellings<MapperKind> {
    static constexpr std::array<std::string_view, 7> names = {"Tap",         "Dpad",  "Aiming", "FreeLook",
                                                              "SimpleSwipe", "Macro", "Recoil"};
};

struct Mapping {
    // In MapperKind order.
    using Variant = std::variant<TapMapping, DpadMapping, AimingMapping, FreeLookMapping, SimpleSwipeMapping,
                                 MacroMapping, RecoilMapping>;
    Variant record;

    MapperKind kind() const { return static_cast<MapperKind>(record.index()); }

    // Nothing for a value that is no object, has no string "mappingType" naming one of the
    // seven kinds exactly, or (other than a macro) holds a member of a wrong JSON type.
    static std::optional<Mapping> from_value(const json::Value& value);

    // The entries that decode, in their order.
    static std::vector<Mapping> decode_list(const std::vector<json::Value>& entries);

    friend bool operator==(const Mapping&, const Mapping&) = default;
};

}  // namespace vokta::runtime_engine::profile

namespace vokta::json {

template <class T>
struct Codec;

// Decode-only; a left-out entry is an error whose text nobody shows.
template <>
struct Codec<runtime_engine::profile::Mapping> {
    static Result<runtime_engine::profile::Mapping> decode(const Source& source);
};

}  // namespace vokta::json
