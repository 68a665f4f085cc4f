#pragma once
// How a type declares its JSON form, once, beside the type. Light on purpose (no nlohmann): a
// module header declaring its types includes this; the .cpp that decodes includes decode.hpp.
//
// A record: an object with named members, or an array giving them by position. A member is
// required (absent: "missing field"), defaulted (absent: the value the record's default
// constructor gave it; null too when marked null_as_absent) or a std::optional (absent or null: nullopt; encoded as null, or left out
// when marked skip_if_none). Unknown keys are ignored unless the record denies them.
//
//   template <> struct vokta::json::Record<CssRect> {
//       static constexpr std::string_view name = "CssRect";
//       static constexpr auto fields = std::tuple{
//           field("x", &CssRect::x),
//           field("noteText", &CssRect::note).with_default(),
//           field("tag", &CssRect::tag).skip_if_none(),
//       };
//       static constexpr bool deny_unknown_fields = true;             // optional, default false
//       static constexpr std::string_view expecting = "a rectangle";  // optional, default
//   };                                                                // "struct CssRect"
//
// A unit enum, written as one of its names:
//
//   template <> struct vokta::json::Enum<Colour> {
//       static constexpr std::pair<Colour, std::string_view> variants[] = {
//           {Colour::Red, "red"}, {Colour::Green, "green"}};
//       static constexpr std::string_view expecting = "a colour";  // optional, default
//   };                                                            // "variant identifier"
//
// A tagged enum: a std::variant whose alternatives are written {"Name": <payload>}, in the order
// of `variants`. An alternative deriving from json::Unit (or std::monostate) is a unit variant,
// written "Name". A record payload names itself "struct variant TransportChoice::Serial".
//
//   using TransportChoice = std::variant<SerialTransport, AccessoryTransport, NoTransport>;
//   template <> struct vokta::json::Tagged<TransportChoice> {
//       static constexpr std::string_view name = "TransportChoice";
//       static constexpr std::string_view variants[] = {"Serial", "Accessory", "None"};
//       static constexpr std::string_view expecting = "a transport";  // optional, default
//   };                                                               // "variant identifier"
//
// A type with rules of its own specialises json::Codec instead (see codec.hpp).
#include <optional>
#include <string_view>
#include <type_traits>

namespace vokta::json {

template <class T>
struct Record {};

template <class E>
struct Enum {};

template <class V>
struct Tagged {};

// Base of the payload-less alternatives of a tagged enum.
struct Unit {
    friend bool operator==(const Unit&, const Unit&) = default;
};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// One member of a record: its JSON key (spelled exactly, camelCase or snake_case alike) and how
// its absence is treated.
template <class C, class M>
struct Field {
    using record_type = C;
    using member_type = M;

    std::string_view key;
    M C::* member;
    bool defaulted = false;
    bool skip_none = false;
    bool null_absent = false;

    // Absent: the member keeps the value the record's default constructor gave it.
    constexpr Field with_default() const {
        Field out = *this;
        out.defaulted = true;
        return out;
    }

    // Absent or null: the member keeps its default (a peer that writes null for "none").
    constexpr Field null_as_absent() const {
        Field out = with_default();
        out.null_absent = true;
        return out;
    }

    // Encoding leaves the member out instead of writing null.
    constexpr Field skip_if_none() const
        requires is_optional<M>
    {
        Field out = *this;
        out.skip_none = true;
        return out;
    }

    constexpr bool required() const { return !defaulted && !is_optional<M>; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::* member) {
    return Field<C, M>{key, member};
}

// A member declared in a base B, named as a member of the derived record C (records that share
// their fields under names of their own).
template <class C, class B, class M>
constexpr Field<C, M> inherited_field(std::string_view key, M B::* member) {
    return Field<C, M>{key, member};
}

}  // namespace vokta::json
