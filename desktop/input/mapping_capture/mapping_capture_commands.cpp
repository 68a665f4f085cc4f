#include "desktop/input/mapping_capture/mapping_capture_commands.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "desktop/input/mapping_capture/mapping_native_capture.hpp"

namespace vokta::mapping_capture {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::done_or_error;
using commands::json_arg;
using commands::state_arg;

namespace {

constexpr std::string_view kCaptureKey = "state";

template <class Args, class F>
CommandOutcome with_capture_args(const CommandContext& context, F&& act) {
    auto args = json_arg<Args>(context, "args");
    if (!args) {
        return std::unexpected(args.error());
    }
    return done_or_error(act(*args));
}

template <class F>
CommandOutcome with_capture(const CommandContext& context, F&& act) {
    auto capture = state_arg<MappingNativeCapture>(context, kCaptureKey);
    if (!capture) {
        return std::unexpected(capture.error());
    }
    return act(**capture);
}

}  // namespace

CommandOutcome mapping_native_capture_start_command(const CommandContext& context) {
    return with_capture(context, [&](MappingNativeCapture& capture) {
        return with_capture_args<NativeCaptureStartArgs>(context, [&](const auto& args) {
            return capture.start(context.app, args);
        });
    });
}

CommandOutcome mapping_native_capture_stop_command(const CommandContext& context) {
    return with_capture(context, [](MappingNativeCapture& capture) -> CommandOutcome {
        capture.stop();
        return json::Value(nullptr);
    });
}

CommandOutcome mapping_native_capture_status_command(const CommandContext& context) {
    return with_capture(context,
                        [](MappingNativeCapture& capture) -> CommandOutcome { return json::encode(capture.status()); });
}

constexpr auto kMappingCaptureEntries = commands::sorted_entries({
    {"mapping_native_capture_start", commands::CommandKind::Asynchronous, &mapping_native_capture_start_command},
    {"mapping_native_capture_status", commands::CommandKind::Synchronous, &mapping_native_capture_status_command},
    {"mapping_native_capture_stop", commands::CommandKind::Asynchronous, &mapping_native_capture_stop_command},
});

commands::CommandEntries mapping_capture_command_entries() { return {commands::Wing::Input, kMappingCaptureEntries}; }

}  // namespace vokta::mapping_capture
