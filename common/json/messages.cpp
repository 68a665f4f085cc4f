#include "common/json/messages.hpp"

#include <fmt/format.h>

namespace vokta::json::detail {

std::string unknown_message(std::string_view what, std::string_view key, std::span<const std::string_view> expected) {
    std::string out = fmt::format("unknown {} `{}`, ", what, key);
    if (expected.empty()) {
        return out + fmt::format("there are no {}s", what);
    }
    out += expected.size() == 1 ? "expected " : "expected one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        out += fmt::format("{}`{}`", i == 0 ? "" : ", ", expected[i]);
    }
    return out;
}

std::string missing_field_message(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field_message(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string struct_expectation(std::string_view enum_name, std::string_view name) {
    if (enum_name.empty()) {
        return fmt::format("struct {}", name);
    }
    return fmt::format("struct variant {}::{}", enum_name, name);
}

std::string with_elements(std::string_view expectation, std::size_t count) {
    return fmt::format("{} with {} element{}", expectation, count, count == 1 ? "" : "s");
}

std::string unit_variant_message(std::string_view expectation) {
    return fmt::format("invalid type: unit variant, expected {}", expectation);
}

}  // namespace vokta::json::detail
