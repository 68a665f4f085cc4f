#include "platform/window_shell/access_control.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vokta::platform::window_shell {

std::string refusal_text(std::string_view key) { return fmt::format("Command {} not allowed by ACL", key); }

bool label_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with one backtrack point: the last "*" seen.
    std::size_t p = 0;
    std::size_t l = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

AccessControl::AccessControl(std::vector<Grant> grants) : grants_(std::move(grants)) {
    std::ranges::sort(grants_, {}, &Grant::key);
}

std::expected<void, std::string> AccessControl::check_operation(std::string_view key, std::string_view window_label,
                                                                bool local_page) const {
    const auto found = std::ranges::lower_bound(grants_, key, {}, &Grant::key);
    for (auto it = found; it != grants_.end() && it->key == key; ++it) {
        if (it->local_pages_only && !local_page) {
            continue;
        }
        if (std::ranges::any_of(it->window_patterns,
                                [&](const std::string& pattern) { return label_matches(pattern, window_label); })) {
            return {};
        }
    }
    return std::unexpected(refusal_text(key));
}

std::expected<void, std::string> AccessControl::check_command(std::string_view name, bool local_page) {
    if (!local_page) {
        return std::unexpected(refusal_text(name));
    }
    return {};
}

}  // namespace vokta::platform::window_shell
