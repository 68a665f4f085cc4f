#include "desktop/runtime_engine/fingers/finger_switches.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_log.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    return std::ranges::equal(text, word, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

bool read_aiming_high_slots(const platform::Environment& environment) {
    const std::optional<std::string> raw = environment.get(aiming_high_slots_var);
    const bool on = raw && (*raw == "1" || equals_ignoring_case(*raw, "true"));
    if (on) {
        VOKTA_LOG_INFO(log_target, "VOKTA_AIMING_HIGH_SLOTS: aiming pins to the top contact ids");
    }
    return on;
}

bool read_ios_three_touch_compat(const platform::Environment& environment) {
    const std::optional<std::string> raw = environment.get(ios_three_touch_compat_var);
    return !(raw && (*raw == "0" || equals_ignoring_case(*raw, "false")));
}

bool aiming_high_slots() {
    static const bool on = read_aiming_high_slots(*platform::env());
    return on;
}

bool ios_three_touch_compat() {
    static const bool on = read_ios_three_touch_compat(*platform::env());
    return on;
}

}  // namespace vokta::runtime_engine::fingers
