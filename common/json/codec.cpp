// Codecs of the scalar types.
#include "common/json/codec.hpp"

namespace vokta::json {

Result<bool> Codec<bool>::decode(const Source& source) {
    if (source.kind() != Kind::boolean) {
        return std::unexpected(source.invalid_type("a boolean"));
    }
    return source.boolean();
}

Value Codec<bool>::encode(bool value) { return value; }

Result<std::string> Codec<std::string>::decode(const Source& source) {
    if (source.kind() != Kind::string) {
        return std::unexpected(source.invalid_type("a string"));
    }
    return std::string(source.string());
}

Value Codec<std::string>::encode(const std::string& value) { return value; }

namespace {

// Integers are welcome where a floating value is expected.
Result<double> decode_floating(const Source& source, std::string_view name) {
    switch (source.kind()) {
        case Kind::floating: return source.floating();
        case Kind::unsigned_integer: return static_cast<double>(source.unsigned_integer());
        case Kind::signed_integer: return static_cast<double>(source.signed_integer());
        default: return std::unexpected(source.invalid_type(name));
    }
}

}  // namespace

Result<double> Codec<double>::decode(const Source& source) { return decode_floating(source, "f64"); }

Value Codec<double>::encode(double value) { return value; }

Result<float> Codec<float>::decode(const Source& source) {
    return detail::transform(decode_floating(source, "f32"), [](double v) { return static_cast<float>(v); });
}

Value Codec<float>::encode(float value) { return static_cast<double>(value); }

Result<Value> Codec<Value>::decode(const Source& source) { return source.to_value(); }

Value Codec<Value>::encode(const Value& value) { return value; }

namespace detail {

Result<std::int64_t> decode_signed(const Source& source, std::int64_t min, std::int64_t max, std::string_view name) {
    switch (source.kind()) {
        case Kind::signed_integer: {
            const std::int64_t value = source.signed_integer();
            if (value < min || value > max) {
                return std::unexpected(source.invalid_value(name));
            }
            return value;
        }
        case Kind::unsigned_integer: {
            const std::uint64_t value = source.unsigned_integer();
            if (value > static_cast<std::uint64_t>(max)) {
                return std::unexpected(source.invalid_value(name));
            }
            return static_cast<std::int64_t>(value);
        }
        default: return std::unexpected(source.invalid_type(name));
    }
}

Result<std::uint64_t> decode_unsigned(const Source& source, std::uint64_t max, std::string_view name) {
    switch (source.kind()) {
        case Kind::unsigned_integer: {
            const std::uint64_t value = source.unsigned_integer();
            if (value > max) {
                return std::unexpected(source.invalid_value(name));
            }
            return value;
        }
        case Kind::signed_integer: {
            const std::int64_t value = source.signed_integer();
            if (value < 0 || static_cast<std::uint64_t>(value) > max) {
                return std::unexpected(source.invalid_value(name));
            }
            return static_cast<std::uint64_t>(value);
        }
        default: return std::unexpected(source.invalid_type(name));
    }
}

}  // namespace detail
}  // namespace vokta::json
