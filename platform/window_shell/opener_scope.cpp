#include "platform/window_shell/opener_scope.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/window_shell/access_control.hpp"

namespace vokta::platform::window_shell {
namespace {

namespace fs = std::filesystem;

std::string lower_scheme(std::string_view url) {
    std::string text(url);
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return text;
}

// Resolves what exists of the path (symbolic links included) and normalises the rest, without a
// trailing separator.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    auto result = fs::weakly_canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    result = result.lexically_normal();
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

bool is_inside(const fs::path& candidate, const fs::path& root) {
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c) {
        if (c == candidate.end() || *c != *r) {
            return false;
        }
    }
    return true;
}

}  // namespace

OpenerScope::OpenerScope(std::vector<std::string> url_patterns, std::vector<std::filesystem::path> path_roots,
                         std::vector<std::filesystem::path> folders)
    : url_patterns_(std::move(url_patterns)), path_roots_(std::move(path_roots)), folders_(std::move(folders)) {}

std::expected<void, std::string> OpenerScope::check_url(std::string_view url) const {
    const bool control = std::ranges::any_of(url,
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    const std::string text = lower_scheme(url);
    if (!control &&
        std::ranges::any_of(url_patterns_, [&](const std::string& pattern) { return label_matches(pattern, text); })) {
        return {};
    }
    return std::unexpected(fmt::format("url not allowed by the opener scope: {}", url));
}

std::expected<std::filesystem::path, std::string> OpenerScope::check_path(const std::filesystem::path& path) const {
    auto refused = [&] {
        return std::unexpected(fmt::format("path not allowed by the opener scope: {}", path.string()));
    };
    if (!path.is_absolute()) {
        return refused();
    }
    const auto candidate = resolved(path);
    if (!candidate) {
        return refused();
    }
    for (const auto& root : path_roots_) {
        const auto base = resolved(root);
        if (base && is_inside(*candidate, *base)) {
            return *candidate;
        }
    }
    for (const auto& folder : folders_) {
        const auto named = resolved(folder);
        if (named && *candidate == *named) {
            return *candidate;
        }
    }
    return refused();
}

}  // namespace vokta::platform::window_shell
