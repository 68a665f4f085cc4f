#pragma once
// The codecs of declared enums. A unit enum is one of its names. A tagged enum (std::variant) is
// {"Variant": <payload>}, or the bare name for a unit variant; a record payload is named
// "struct variant Enum::Variant" in messages.
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/json/record_codec.hpp"

namespace vokta::json {

template <class E>
concept EnumType = std::is_enum_v<E> && requires { std::size(Enum<E>::variants); };

template <class V>
concept TaggedType = requires {
    { Tagged<V>::name } -> std::convertible_to<std::string_view>;
    std::size(Tagged<V>::variants);
};

inline constexpr std::string_view default_enum_expectation = "variant identifier";

template <EnumType E>
struct Codec<E> {
    static constexpr auto names = [] {
        std::array<std::string_view, std::size(Enum<E>::variants)> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = Enum<E>::variants[i].second;
        }
        return out;
    }();

    static Result<E> decode(const Source& source) {
        if (source.kind() != Kind::string) {
            return std::unexpected(source.invalid_type(detail::expecting_or<Enum<E>>(default_enum_expectation)));
        }
        const std::size_t index = detail::find_name(names, source.string());
        if (index == names.size()) {
            return std::unexpected(source.error(detail::unknown_message("variant", source.string(), names)));
        }
        return Enum<E>::variants[index].first;
    }

    // A value outside the declared variants encodes as null.
    static Value encode(E value) {
        for (const auto& [variant, name] : Enum<E>::variants) {
            if (variant == value) {
                return std::string(name);
            }
        }
        return nullptr;
    }
};

namespace detail {

template <class T>
inline constexpr bool is_unit_variant = std::is_base_of_v<Unit, T> || std::is_same_v<T, std::monostate>;

}  // namespace detail

template <class... A>
    requires TaggedType<std::variant<A...>>
struct Codec<std::variant<A...>> {
    using Variant = std::variant<A...>;
    using Traits = Tagged<Variant>;
    static_assert(std::size(Traits::variants) == sizeof...(A),
                  "a tagged enum names each alternative of its variant, in order");

    static constexpr std::array<std::string_view, sizeof...(A)> names = [] {
        std::array<std::string_view, sizeof...(A)> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = Traits::variants[i];
        }
        return out;
    }();

    static Result<Variant> decode(const Source& source) {
        if (source.kind() == Kind::string) {
            const std::size_t index = detail::find_name(names, source.string());
            if (index == names.size()) {
                return std::unexpected(source.error(detail::unknown_message("variant", source.string(), names)));
            }
            return alternative(index, source, false);
        }
        if (source.kind() != Kind::object) {
            return std::unexpected(source.invalid_type(detail::expecting_or<Traits>(default_enum_expectation)));
        }
        const auto members = source.members();
        if (members.size() != 1) {
            return std::unexpected(source.invalid_value("map with a single key"));
        }
        const Source::Member& member = members.front();
        const std::size_t index = detail::find_name(names, member.key);
        if (index == names.size()) {
            return std::unexpected(member.key_error(detail::unknown_message("variant", member.key, names)));
        }
        return alternative(index, member.value, true);
    }

    static Value encode(const Variant& value) {
        return std::visit(
            [&]<class T>(const T& payload) -> Value {
                const std::string name(names[value.index()]);
                if constexpr (detail::is_unit_variant<T>) {
                    return name;
                } else {
                    Value out = Value::object();
                    out.get_ref<Value::object_t&>().emplace_back(name, Codec<T>::encode(payload));
                    return out;
                }
            },
            value);
    }

private:
    template <std::size_t... I>
    static Result<Variant> alternative(std::size_t index, const Source& payload, bool has_payload,
                                       std::index_sequence<I...>) {
        Result<Variant> result = std::unexpected(Error{});
        (void)((index == I && (result = alternative_at<I>(payload, has_payload), true)) || ...);
        return result;
    }

    // Alternative `index` from its payload, or from the bare name when there is none.
    static Result<Variant> alternative(std::size_t index, const Source& payload, bool has_payload) {
        return alternative(index, payload, has_payload, std::index_sequence_for<A...>{});
    }

    template <std::size_t I>
    static Result<Variant> alternative_at(const Source& payload, bool has_payload) {
        using T = std::variant_alternative_t<I, Variant>;
        const auto made = [](T value) { return Variant(std::in_place_index<I>, std::move(value)); };
        if constexpr (detail::is_unit_variant<T>) {
            if (has_payload && !payload.is_null()) {
                return std::unexpected(payload.invalid_type("unit variant"));
            }
            return made(T{});
        } else if constexpr (RecordType<T>) {
            if (!has_payload) {
                return std::unexpected(
                    payload.error(detail::unit_variant_message(detail::struct_expectation(Traits::name, names[I]))));
            }
            return detail::transform(detail::decode_record<T>(payload, {Traits::name, names[I]}), made);
        } else {
            if (!has_payload) {
                return std::unexpected(payload.error(detail::unit_variant_message("newtype variant")));
            }
            return detail::transform(Codec<T>::decode(payload), made);
        }
    }
};

}  // namespace vokta::json
