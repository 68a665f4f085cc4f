#pragma once
// The texts of record and enum decode errors, kept out of the codec templates.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vokta::json::detail {

// "unknown field `k`, expected one of `a`, `b`" ("expected `a`" for one, "there are no fields"
// for none); `what` is "field" or "variant".
std::string unknown_message(std::string_view what, std::string_view key, std::span<const std::string_view> expected);

std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);

// "struct CssRect", or "struct variant TransportChoice::Serial" when `enum_name` is set.
std::string struct_expectation(std::string_view enum_name, std::string_view name);

// "<expectation> with 3 elements" ("with 1 element" for one).
std::string with_elements(std::string_view expectation, std::size_t count);

// "invalid type: unit variant, expected <expectation>".
std::string unit_variant_message(std::string_view expectation);

}  // namespace vokta::json::detail
