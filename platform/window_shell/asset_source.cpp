#include "platform/window_shell/asset_source.hpp"

#include <array>
#include <utility>

#include "common/log/log.hpp"
#include "platform/window_shell/log_target.hpp"

namespace vokta::platform::window_shell {
namespace {

std::string normalized_key(std::string_view path) {
    path = path.substr(0, path.find_first_of("?#"));
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return path.empty() ? std::string("index.html") : std::string(path);
}

}  // namespace

std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path) {
    const std::string key = normalized_key(request_path);
    for (std::string candidate : {key, key + ".html", key + "/index.html"}) {
        if (auto bytes = source.get(candidate)) {
            const auto mime = mime_type_for(candidate);
            return ServedAsset{std::move(candidate), std::move(*bytes), mime};
        }
    }
    VOKTA_LOG_DEBUG(kLogTarget, "asset not found, serving the entry page", {"path", key});
    if (auto bytes = source.get("index.html")) {
        return ServedAsset{"index.html", std::move(*bytes), mime_type_for("index.html")};
    }
    return std::nullopt;
}

std::string_view mime_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = key.rfind('/');
    const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const auto extension = name.substr(dot);
        for (const auto& [suffix, type] : kTypes) {
            if (extension == suffix) {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

}  // namespace vokta::platform::window_shell
