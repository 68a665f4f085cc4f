#include "desktop/lan/services/lan_server_http.hpp"

#include <openssl/crypto.h>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace vokta::lan_upload {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode_component(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return common::decode_utf8_lossy(bytes);
}

}  // namespace

RequestTarget split_target(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) {
        return {target, {}};
    }
    return {target.substr(0, mark), target.substr(mark + 1)};
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (true) {
        const auto end = query.find('&');
        const std::string_view piece = query.substr(0, end);
        if (const auto equals = piece.find('='); equals != std::string_view::npos && piece.substr(0, equals) == name) {
            return decode_component(piece.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        query.remove_prefix(end + 1);
    }
}

std::uint16_t configured_port(const std::optional<std::string>& value) {
    if (!value || !common::is_valid_utf8(*value)) {
        return kDefaultLanPort;
    }
    std::string_view digits = common::trim(*value);
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return kDefaultLanPort;
    }
    std::uint32_t port = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return kDefaultLanPort;
        }
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 0xFFFF) {
            return kDefaultLanPort;
        }
    }
    return static_cast<std::uint16_t>(port);
}

std::string_view upload_language(std::optional<std::string_view> accept_language) {
    if (accept_language) {
        for (std::size_t i = 0; i + 1 < accept_language->size(); ++i) {
            const char a = (*accept_language)[i];
            const char b = (*accept_language)[i + 1];
            if ((a == 'z' || a == 'Z') && (b == 'h' || b == 'H')) {
                return "zh-CN";
            }
        }
    }
    return "en-US";
}

std::string json_quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[(c >> 4) & 0x0F]);
                    out.push_back(kHex[c & 0x0F]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string error_body(std::string_view code) { return R"({"ok":false,"code":)" + json_quote(code) + "}"; }

bool same_secret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vokta::lan_upload
