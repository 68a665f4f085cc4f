#include "core/api/url_parts.hpp"

#include <curl/curl.h>

#include <memory>

namespace vokta::core::api {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    std::string text(raw);
    curl_free(raw);
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    const std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(parsed.get(), CURLUPART_SCHEME, 0);
    auto host = part(parsed.get(), CURLUPART_HOST, 0);
    auto port = part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    return UrlParts{std::move(*scheme), std::move(*host), std::move(*port)};
}

}  // namespace vokta::core::api
