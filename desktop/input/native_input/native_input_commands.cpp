#include "desktop/input/native_input/native_input_commands.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "desktop/input/native_input/native_input.hpp"

namespace vokta::native_input {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

using native_input::NativeInput;

constexpr std::string_view kNativeInputStateKey = "native_input";

template <class F>
CommandOutcome with_flag(const CommandContext& context, std::string_view key, F&& apply) {
    auto native = state_arg<NativeInput>(context, kNativeInputStateKey);
    if (!native) {
        return std::unexpected(native.error());
    }
    auto flag = json_arg<bool>(context, key);
    if (!flag) {
        return std::unexpected(flag.error());
    }
    apply(**native, *flag);
    return json::Value(nullptr);
}

}  // namespace

CommandOutcome runtime_set_raw_input_overlay_command(const CommandContext& context) {
    return with_flag(context, "enabled",
                     [](NativeInput& native, bool enabled) { native.set_overlay_enabled(enabled); });
}

CommandOutcome runtime_set_raw_input_coalesce_command(const CommandContext& context) {
    return with_flag(context, "accept", [](NativeInput& native, bool accept) { native.set_accept_coalesced(accept); });
}

CommandOutcome runtime_input_status_command(const CommandContext& context) {
    auto native = state_arg<NativeInput>(context, kNativeInputStateKey);
    if (!native) {
        return std::unexpected(native.error());
    }
    return json::encode((*native)->status());
}

CommandOutcome runtime_engine_request_capture_command(const CommandContext& context) {
    auto native = state_arg<NativeInput>(context, kNativeInputStateKey);
    if (!native) {
        return std::unexpected(native.error());
    }
    if (auto requested = (*native)->request_capture(); !requested) {
        return std::unexpected(json::Value(requested.error()));
    }
    return json::Value(nullptr);
}

constexpr auto kNativeInputEntries = commands::sorted_entries({
    {"runtime_engine_request_capture", commands::CommandKind::Synchronous, &runtime_engine_request_capture_command},
    {"runtime_input_status", commands::CommandKind::Synchronous, &runtime_input_status_command},
    {"runtime_set_raw_input_coalesce", commands::CommandKind::Synchronous, &runtime_set_raw_input_coalesce_command},
    {"runtime_set_raw_input_overlay", commands::CommandKind::Synchronous, &runtime_set_raw_input_overlay_command},
});

commands::CommandEntries native_input_command_entries() { return {commands::Wing::Input, kNativeInputEntries}; }

}  // namespace vokta::native_input
