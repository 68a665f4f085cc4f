#pragma once
// Base64 (RFC 4648): the standard alphabet with '=' padding, and the URL-safe alphabet without
// padding that tokens and URLs carry. Decoding is strict: only the one canonical text of each
// byte string is accepted (no white space, exact padding, zero bits after the last byte).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::common {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// The same decoding, telling the first fault of a refused text: "Invalid symbol {byte}, offset
// {i}." (a byte outside the alphabet, or a "=" where no padding may stand), "Invalid input length:
// {n}" (n symbols, one too many for a whole last group), "Invalid padding" (padding missing or
// short) or "Invalid last symbol {byte}, offset {i}." (bits set below the last whole byte).
std::expected<std::vector<std::uint8_t>, std::string> base64_decode_checked(std::string_view text);

// '-' and '_' in place of '+' and '/', and never any padding.
std::string base64url_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace vokta::common
