#include "desktop/input/mapping_window/mapping_window_commands.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "desktop/input/mapping_window/mapping_window.hpp"

namespace vokta::mapping_window {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::done_or_error;
using commands::json_arg;

namespace {

template <class Args, class F>
CommandOutcome with_window_args(const CommandContext& context, F&& act) {
    auto args = json_arg<Args>(context, "args");
    if (!args) {
        return std::unexpected(args.error());
    }
    return done_or_error(act(*args));
}

}  // namespace

CommandOutcome mapping_window_open_command(const CommandContext& context) {
    return with_window_args<MappingWindowOpenArgs>(context, [&](const auto& args) { return open(context.app, args); });
}

CommandOutcome mapping_window_resize_command(const CommandContext& context) {
    return with_window_args<MappingWindowResizeArgs>(context,
                                                     [&](const auto& args) { return resize(context.app, args); });
}

CommandOutcome mapping_window_close_command(const CommandContext& context) { return done_or_error(close(context.app)); }

constexpr auto kMappingWindowEntries = commands::sorted_entries({
    {"mapping_window_close", commands::CommandKind::Asynchronous, &mapping_window_close_command},
    {"mapping_window_open", commands::CommandKind::Asynchronous, &mapping_window_open_command},
    {"mapping_window_resize", commands::CommandKind::Asynchronous, &mapping_window_resize_command},
});

commands::CommandEntries mapping_window_command_entries() { return {commands::Wing::Input, kMappingWindowEntries}; }

}  // namespace vokta::mapping_window
