#pragma once
// Which events are written, from directives such as "info,vokta_lib::runtime=debug".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log/level.hpp"

namespace vokta::log {

// The environment variable the programs read their filter text from.
inline constexpr std::string_view kLevelEnvVar = "SPDLOG_LEVEL";

// The filter text of each program when the variable is unset or invalid.
inline constexpr std::string_view kDesktopDefaultFilter = "info";
inline constexpr std::string_view kDriverHelperDefaultFilter = "info,vokta_driver_helper=debug";
inline constexpr std::string_view kCliDefaultFilter = "info,vokta_pal=debug";

class LevelFilter {
public:
    // Lets errors through everywhere, as an empty filter text does.
    LevelFilter() = default;

    // Comma-separated directives, each a level alone (the default) or "target=level", levels
    // trace/debug/info/warn/error/off in any case. Nullopt when any directive is malformed.
    static std::optional<LevelFilter> parse(std::string_view text);

    // `value` when it is set and parses, else `fallback` (a program's constant, which parses).
    static LevelFilter from_env_or(const std::optional<std::string>& value, std::string_view fallback);

    bool enabled(Level level, std::string_view target) const noexcept;

    // The least severe level written for `target`; nullopt when the target is off.
    std::optional<Level> threshold(std::string_view target) const noexcept;

private:
    // Level values in order, with one more step meaning "off".
    using Threshold = std::uint8_t;
    static constexpr Threshold kOff = static_cast<Threshold>(Level::Error) + 1;

    struct Directive {
        std::string target;
        Threshold threshold;
    };

    Threshold threshold_value(std::string_view target) const noexcept;

    // Longest target first, so the first prefix that matches is the longest one.
    std::vector<Directive> directives_;
    Threshold default_ = static_cast<Threshold>(Level::Error);
};

}  // namespace vokta::log
