#pragma once
// The parts of a URL that decide where a request goes, read by libcurl's own URL parser so
// that the client's checks see the URL exactly as the transfer will.
#include <optional>
#include <string>
#include <string_view>

namespace vokta::core::api {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 address in brackets
    std::string port;    // the scheme's default port when the URL names none
};

// Nothing for a text that is not an absolute URL.
std::optional<UrlParts> parse_url(std::string_view url);

}  // namespace vokta::core::api
