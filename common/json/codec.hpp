#pragma once
// The codec extension point and the codecs of scalars and containers.
//
// Codec<T> says how T decodes from a Source (either road) and encodes to a Value:
//
//   template <> struct vokta::json::Codec<Colour> {
//       static Result<Colour> decode(const Source& source);
//       static Value encode(const Colour& colour);
//   };
//
// A hand-written decode reports through the Source, so that errors read like the built-in ones
// and carry a position on the text road: source.invalid_type("a colour"),
// source.invalid_value("a colour"), source.error("..."). Nested values decode through
// Codec<Member>::decode(source.element(i)) or the members() of an object; their errors are
// passed on unchanged.
//
// Built in: bool, std::string, double, float, the integer types, std::optional, std::vector,
// std::map<std::string, T>, Value (anything, never refused), and every type declared through
// Record, Enum or Tagged (record.hpp).
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/source.hpp"
#include "common/json/value.hpp"

namespace vokta::json {

template <class T>
struct Codec;

template <>
struct Codec<bool> {
    static Result<bool> decode(const Source& source);
    static Value encode(bool value);
};

template <>
struct Codec<std::string> {
    static Result<std::string> decode(const Source& source);
    static Value encode(const std::string& value);
};

template <>
struct Codec<double> {
    static Result<double> decode(const Source& source);
    static Value encode(double value);
};

template <>
struct Codec<float> {
    static Result<float> decode(const Source& source);
    static Value encode(float value);
};

template <>
struct Codec<Value> {
    static Result<Value> decode(const Source& source);
    static Value encode(const Value& value);
};

namespace detail {

// std::expected::transform, which GCC 12's library lacks.
template <class T, class F>
auto transform(Result<T>&& result, F&& f) -> Result<std::invoke_result_t<F, T&&>> {
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return std::invoke(std::forward<F>(f), std::move(*result));
}

// Integers of either kind checked against a range; `name` is the type's name in messages.
Result<std::int64_t> decode_signed(const Source& source, std::int64_t min, std::int64_t max, std::string_view name);
Result<std::uint64_t> decode_unsigned(const Source& source, std::uint64_t max, std::string_view name);

template <class T>
concept Character = std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
                    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !Character<T>;

// i8 ... u64, the names messages use for integer types.
template <Integer T>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

}  // namespace detail

template <detail::Integer T>
struct Codec<T> {
    static Result<T> decode(const Source& source) {
        using Limits = std::numeric_limits<T>;
        constexpr std::string_view name = detail::integer_name<T>();
        if constexpr (std::is_signed_v<T>) {
            return detail::transform(detail::decode_signed(source, Limits::min(), Limits::max(), name),
                                     [](std::int64_t v) { return static_cast<T>(v); });
        } else {
            return detail::transform(detail::decode_unsigned(source, Limits::max(), name),
                                     [](std::uint64_t v) { return static_cast<T>(v); });
        }
    }
    static Value encode(T value) { return Value(value); }
};

template <class T>
struct Codec<std::optional<T>> {
    static Result<std::optional<T>> decode(const Source& source) {
        if (source.is_null()) {
            return std::optional<T>();
        }
        return detail::transform(Codec<T>::decode(source), [](T v) { return std::optional<T>(std::move(v)); });
    }
    static Value encode(const std::optional<T>& value) { return value ? Codec<T>::encode(*value) : Value(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
    static Result<std::vector<T>> decode(const Source& source) {
        if (source.kind() != Kind::array) {
            return std::unexpected(source.invalid_type("a sequence"));
        }
        std::vector<T> out;
        out.reserve(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            auto element = Codec<T>::decode(source.element(i));
            if (!element) {
                return std::unexpected(std::move(element.error()));
            }
            out.push_back(std::move(*element));
        }
        return out;
    }
    static Value encode(const std::vector<T>& value) {
        Value out = Value::array();
        for (const T& element : value) {
            out.push_back(Codec<T>::encode(element));
        }
        return out;
    }
};

// A map object: decoded in the road's member order (from text a repeated key: the last wins),
// encoded in the map's own order, which for std::string keys is byte order.
template <class T>
struct Codec<std::map<std::string, T>> {
    static Result<std::map<std::string, T>> decode(const Source& source) {
        if (source.kind() != Kind::object) {
            return std::unexpected(source.invalid_type("a map"));
        }
        std::map<std::string, T> out;
        for (const Source::Member& member : source.members()) {
            auto value = Codec<T>::decode(member.value);
            if (!value) {
                return std::unexpected(std::move(value.error()));
            }
            out.insert_or_assign(std::string(member.key), std::move(*value));
        }
        return out;
    }
    static Value encode(const std::map<std::string, T>& value) {
        Value out = Value::object();
        auto& members = out.get_ref<Value::object_t&>();
        members.reserve(value.size());
        for (const auto& [key, element] : value) {
            members.emplace_back(key, Codec<T>::encode(element));
        }
        return out;
    }
};

}  // namespace vokta::json
