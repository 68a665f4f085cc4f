#pragma once
// The codec of declared records. From an object: members by key in the road's order, unknown
// keys ignored (or refused when the record says so), then absent members checked in declared
// order. From an array: members by position in declared order. Encoded as an object in declared
// member order.
#include <array>
#include <optional>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "common/json/codec.hpp"
#include "common/json/messages.hpp"
#include "common/json/record.hpp"

namespace vokta::json {

template <class T>
concept RecordType = requires {
    { Record<T>::name } -> std::convertible_to<std::string_view>;
    std::tuple_size<std::remove_cvref_t<decltype(Record<T>::fields)>>::value;
};

namespace detail {

// The optional `expecting` of a declaration, else the given text.
template <class Traits>
constexpr std::string_view expecting_or(std::string_view fallback) {
    if constexpr (requires { Traits::expecting; }) {
        return Traits::expecting;
    } else {
        return fallback;
    }
}

// The index of `name` in `names`, or names.size().
inline std::size_t find_name(std::span<const std::string_view> names, std::string_view name) {
    std::size_t i = 0;
    while (i < names.size() && names[i] != name) {
        ++i;
    }
    return i;
}

template <class T>
struct RecordInfo {
    using Traits = Record<T>;
    static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Traits::fields)>>;
    static constexpr std::array<std::string_view, count> keys = std::apply(
        [](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, Traits::fields);
    static constexpr std::array<bool, count> null_absent = std::apply(
        [](const auto&... f) { return std::array<bool, count>{f.null_absent...}; }, Traits::fields);
    static constexpr bool deny_unknown = [] {
        if constexpr (requires { Traits::deny_unknown_fields; }) {
            return static_cast<bool>(Traits::deny_unknown_fields);
        } else {
            return false;
        }
    }();
};

// How a record is named in messages: "struct CssRect", or as the payload of a tagged enum's
// variant "struct variant TransportChoice::Serial".
struct RecordLabel {
    std::string_view enum_name;  // empty for a record on its own
    std::string_view name;       // the record's name, or the variant's
};

template <class T>
std::string record_expectation(const RecordLabel& label) {
    if (label.enum_name.empty()) {
        if constexpr (requires { Record<T>::expecting; }) {
            return std::string(Record<T>::expecting);
        }
    }
    return struct_expectation(label.enum_name, label.name);
}

template <class T, std::size_t I>
std::expected<void, Error> read_member(T& out, const Source& value) {
    constexpr auto& field = std::get<I>(Record<T>::fields);
    using Member = typename std::remove_cvref_t<decltype(field)>::member_type;
    auto decoded = Codec<Member>::decode(value);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    out.*(field.member) = std::move(*decoded);
    return {};
}

template <class T, std::size_t... I>
std::expected<void, Error> read_member(std::size_t index, T& out, const Source& value, std::index_sequence<I...>) {
    std::expected<void, Error> result;
    (void)((index == I && (result = read_member<T, I>(out, value), true)) || ...);
    return result;
}

// Member `index`, known only at run time.
template <class T>
std::expected<void, Error> read_member(std::size_t index, T& out, const Source& value) {
    return read_member(index, out, value, std::make_index_sequence<RecordInfo<T>::count>{});
}

// Gives absent member I its absent value (nullopt, or its default kept); its key when it is a
// required member.
template <class T, std::size_t I>
std::optional<std::string_view> fill_absent_member(T& out) {
    constexpr auto& field = std::get<I>(Record<T>::fields);
    using Member = typename std::remove_cvref_t<decltype(field)>::member_type;
    if constexpr (is_optional<Member>) {
        if (!field.defaulted) {
            out.*(field.member) = std::nullopt;
        }
    }
    if (field.required()) {
        return field.key;
    }
    return std::nullopt;
}

template <class T, class IsAbsent, std::size_t... I>
std::optional<std::string_view> fill_absent(T& out, const IsAbsent& is_absent, std::index_sequence<I...>) {
    std::optional<std::string_view> missing;
    (void)(((missing = is_absent(I) ? fill_absent_member<T, I>(out) : std::nullopt), !missing) && ...);
    return missing;
}

// Fills the absent members in declared order; the key of the first absent required one, if any.
template <class T, class IsAbsent>
std::optional<std::string_view> fill_absent(T& out, const IsAbsent& is_absent) {
    return fill_absent(out, is_absent, std::make_index_sequence<RecordInfo<T>::count>{});
}

template <class T>
Result<T> decode_record_object(const Source& source) {
    using Info = RecordInfo<T>;
    T out{};
    std::array<bool, Info::count> seen{};
    std::array<bool, Info::count> nulled{};  // null where null stands for absent
    for (const Source::Member& member : source.members()) {
        const std::size_t index = find_name(Info::keys, member.key);
        if (index == Info::count) {
            if (Info::deny_unknown) {
                return std::unexpected(member.key_error(unknown_message("field", member.key, Info::keys)));
            }
            continue;
        }
        if (seen[index]) {
            return std::unexpected(member.key_error(duplicate_field_message(member.key)));
        }
        seen[index] = true;
        if (Info::null_absent[index] && member.value.kind() == Kind::null) {
            nulled[index] = true;
            continue;
        }
        if (auto read = read_member(index, out, member.value); !read) {
            return std::unexpected(std::move(read.error()));
        }
    }
    if (const auto missing = fill_absent(out, [&](std::size_t i) { return !seen[i] || nulled[i]; })) {
        return std::unexpected(source.error(missing_field_message(*missing)));
    }
    return out;
}

template <class T>
Result<T> decode_record_array(const Source& source, const RecordLabel& label) {
    using Info = RecordInfo<T>;
    const std::size_t length = source.size();
    T out{};
    for (std::size_t i = 0; i < length && i < Info::count; ++i) {
        if (auto read = read_member(i, out, source.element(i)); !read) {
            return std::unexpected(std::move(read.error()));
        }
    }
    if (fill_absent(out, [&](std::size_t i) { return i >= length; })) {
        return std::unexpected(source.invalid_length(length, with_elements(record_expectation<T>(label), Info::count)));
    }
    if (length > Info::count) {
        return std::unexpected(source.invalid_length(length, "fewer elements in array"));
    }
    return out;
}

template <class T>
Result<T> decode_record(const Source& source, const RecordLabel& label) {
    switch (source.kind()) {
        case Kind::object: return decode_record_object<T>(source);
        case Kind::array: return decode_record_array<T>(source, label);
        default: return std::unexpected(source.invalid_type(record_expectation<T>(label)));
    }
}

template <class T>
Value encode_record(const T& record) {
    Value out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    members.reserve(RecordInfo<T>::count);
    std::apply(
        [&](const auto&... field) {
            const auto encode_one = [&](const auto& f) {
                const auto& value = record.*(f.member);
                using Member = std::remove_cvref_t<decltype(value)>;
                if constexpr (is_optional<Member>) {
                    if (f.skip_none && !value.has_value()) {
                        return;
                    }
                }
                // The key is made in place: a moved temporary of more than 15 characters makes GCC 12
                // report a copy past the string's end (-Warray-bounds) where it inlines this.
                members.emplace_back(f.key, Codec<Member>::encode(value));
            };
            (encode_one(field), ...);
        },
        Record<T>::fields);
    return out;
}

}  // namespace detail

// The codec of a record the service only ever sends as an object: an array is refused as the
// wrong type instead of being read member by member in order.
template <class T>
struct ObjectRecordCodec {
    static Result<T> decode(const Source& source) {
        if (source.kind() != Kind::object) {
            return std::unexpected(source.invalid_type("struct " + std::string(Record<T>::name)));
        }
        return detail::decode_record_object<T>(source);
    }
    static Value encode(const T& record) { return detail::encode_record(record); }
};

template <RecordType T>
struct Codec<T> {
    static Result<T> decode(const Source& source) { return detail::decode_record<T>(source, {{}, Record<T>::name}); }
    static Value encode(const T& record) { return detail::encode_record(record); }
};

}  // namespace vokta::json
