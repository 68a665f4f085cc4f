#include "common/log/filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vokta::log {
namespace {

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The threshold a level word stands for, in the filter's encoding (off is one past error).
std::optional<std::uint8_t> parse_threshold(std::string_view word) {
    static constexpr std::array<std::string_view, 6> kWords = {"trace", "debug", "info", "warn", "error", "off"};
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (equals_ignoring_case(word, kWords[i])) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<LevelFilter> LevelFilter::parse(std::string_view text) {
    LevelFilter filter;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view directive = trim(text.substr(0, comma));
        if (!directive.empty()) {
            const std::size_t equals = directive.find('=');
            const std::string_view target = equals == std::string_view::npos ? std::string_view()
                                                                             : trim(directive.substr(0, equals));
            const auto threshold = parse_threshold(
                equals == std::string_view::npos ? directive : trim(directive.substr(equals + 1)));
            if (!threshold || (equals != std::string_view::npos && target.empty())) {
                return std::nullopt;
            }
            if (equals == std::string_view::npos) {
                filter.default_ = *threshold;
            } else {
                // A later directive for the same target replaces the earlier one.
                auto same = std::ranges::find(filter.directives_, target, &Directive::target);
                if (same != filter.directives_.end()) {
                    same->threshold = *threshold;
                } else {
                    filter.directives_.push_back({std::string(target), *threshold});
                }
            }
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    std::ranges::stable_sort(filter.directives_, std::ranges::greater{},
                             [](const Directive& d) { return d.target.size(); });
    return filter;
}

LevelFilter LevelFilter::from_env_or(const std::optional<std::string>& value, std::string_view fallback) {
    // A blank value says nothing: it keeps the program's own default rather than silencing
    // everything below error.
    if (value && value->find_first_not_of(" \t\r\n") != std::string::npos) {
        if (auto parsed = parse(*value)) return std::move(*parsed);
    }
    return parse(fallback).value_or(LevelFilter{});
}

LevelFilter::Threshold LevelFilter::threshold_value(std::string_view target) const noexcept {
    for (const Directive& directive : directives_) {
        if (target.starts_with(directive.target)) return directive.threshold;
    }
    return default_;
}

bool LevelFilter::enabled(Level level, std::string_view target) const noexcept {
    return static_cast<Threshold>(level) >= threshold_value(target);
}

std::optional<Level> LevelFilter::threshold(std::string_view target) const noexcept {
    const Threshold value = threshold_value(target);
    if (value == kOff) return std::nullopt;
    return static_cast<Level>(value);
}

}  // namespace vokta::log
