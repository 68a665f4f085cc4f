#pragma once
// The small pieces of HTTP the LAN server reads and writes by its own rules: the request
// target's path and query, query parameters, the configured port, the phone's language, JSON
// string literals and the constant-time comparison of secrets. Pure functions over text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::lan_upload {

inline constexpr std::uint16_t kDefaultLanPort = 8421;

struct RequestTarget {
    std::string_view path;
    std::string_view query;  // empty without a "?"
};

// Split at the first "?"; nothing is decoded.
RequestTarget split_target(std::string_view target);

// The first parameter named exactly `name`: "+" is a space, "%" and two hex digits a byte, any
// other "%" stays; the bytes are read as UTF-8, invalid sequences replaced. None when absent; a
// piece without "=" never matches.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The port a `VOKTA_LAN_PORT` value asks for: white space trimmed, an optional "+", decimal
// digits that fit 16 bits; anything else (or no value) is the default port.
std::uint16_t configured_port(const std::optional<std::string>& value);

// "zh-CN" when the lower-cased Accept-Language value holds "zh" anywhere, else "en-US".
std::string_view upload_language(std::optional<std::string_view> accept_language);

// The text as a JSON string literal: quote, backslash, tab, line feed and carriage return as
// two-character escapes, other controls as \u00xx, everything else as it is.
std::string json_quote(std::string_view text);

// {"ok":false,"code":<code>}
std::string error_body(std::string_view code);

// Equal length and equal bytes, in time that depends on the length only.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace vokta::lan_upload
