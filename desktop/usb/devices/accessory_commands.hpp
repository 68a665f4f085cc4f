#pragma once
// The commands that act on one phone over the accessory protocol: switching it into accessory
// mode, the accessory HID keyboard test and the support check. Each holds the application's USB
// operation lock for its whole USB work, so two of them never interleave requests on a phone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::devices {

struct HidKeyboardTestResult {
    bool ok = false;
    std::optional<std::uint64_t> total_steps;
    std::optional<std::uint64_t> max_step_micros;
    std::optional<std::string> code;
};

struct AoaSupportResult {
    std::string status;  // "supported", "not_supported", "cannot_open"
    std::optional<std::uint16_t> version;
    std::optional<std::string> reason;
};

inline constexpr std::string_view kHidSessionRunning = "hid_session_running";

// The entries of this module's commands, sorted by name.
commands::CommandEntries accessory_command_entries();

}  // namespace vokta::devices

template <>
struct vokta::json::Record<vokta::devices::HidKeyboardTestResult> {
    using T = vokta::devices::HidKeyboardTestResult;
    static constexpr std::string_view name = "HidKeyboardTestResult";
    static constexpr auto fields = std::tuple{field("ok", &T::ok), field("totalSteps", &T::total_steps),
                                              field("maxStepMicros", &T::max_step_micros), field("code", &T::code)};
};

template <>
struct vokta::json::Record<vokta::devices::AoaSupportResult> {
    using T = vokta::devices::AoaSupportResult;
    static constexpr std::string_view name = "AoaSupportResult";
    static constexpr auto fields = std::tuple{field("status", &T::status), field("version", &T::version),
                                              field("reason", &T::reason)};
};
