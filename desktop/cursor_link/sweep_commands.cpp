#include "desktop/cursor_link/sweep_commands.hpp"

#include <optional>

#include "common/json/decode.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/cursor_link/link_command_support.hpp"
#include "desktop/cursor_link/panel_turn_store.hpp"
#include "desktop/cursor_link/sweep_run.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

// The start command's plan: the web app sends an empty object; the sweep does not read it.
struct SweepPlan {
    std::optional<bool> reserved;
};

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::SweepPlan> {
    using T = vokta::cursor_link::SweepPlan;
    static constexpr std::string_view name = "SweepPlan";
    static constexpr auto fields = std::tuple{field("reserved", &T::reserved)};
};

namespace vokta::cursor_link {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;

namespace {

CommandOutcome sweep_command(const CommandContext& context) {
    auto plan = json_arg<SweepPlan>(context, "plan");
    if (!plan) return std::unexpected(plan.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    auto started = start_sweep(*link, link_sweep_ports(*link, context.app));
    if (!started) return std::unexpected(json::Value(started.error()));
    json::Value out = json::Value::object();
    out["sweepId"] = *started;
    return out;
}

CommandOutcome sweep_cancel_command(const CommandContext& context) {
    auto sweep_id = json_arg<std::string>(context, "sweepId");
    if (!sweep_id) return std::unexpected(sweep_id.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    if (auto cancelled = cancel_sweep((*link)->state(), *sweep_id); !cancelled) {
        return std::unexpected(json::Value(cancelled.error()));
    }
    return json::Value(nullptr);
}

struct PanelArgs {
    std::string device_model;
    std::int64_t native_width = 0;
    std::int64_t native_height = 0;
};

std::expected<PanelArgs, json::Value> panel_args(const CommandContext& context) {
    auto model = json_arg<std::string>(context, "deviceModel");
    if (!model) return std::unexpected(model.error());
    auto width = json_arg<std::int64_t>(context, "nativeWidth");
    if (!width) return std::unexpected(width.error());
    auto height = json_arg<std::int64_t>(context, "nativeHeight");
    if (!height) return std::unexpected(height.error());
    return PanelArgs{std::move(*model), *width, *height};
}

CommandOutcome panel_turn_get_command(const CommandContext& context) {
    auto args = panel_args(context);
    if (!args) return std::unexpected(args.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    const auto found = panel_turn::get((*link)->files(), args->device_model, args->native_width, args->native_height);
    return found ? json::encode(*found) : json::Value(nullptr);
}

CommandOutcome panel_turn_forget_command(const CommandContext& context) {
    auto args = panel_args(context);
    if (!args) return std::unexpected(args.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    if (auto failed = panel_turn::forget((*link)->files(), args->device_model, args->native_width,
                                         args->native_height)) {
        return std::unexpected(json::Value(*failed));
    }
    return json::Value(nullptr);
}

constexpr auto kEntries = commands::sorted_entries({
    {"cursor_link_raw_test_sweep", commands::CommandKind::Synchronous, &sweep_command},
    {"cursor_link_raw_test_sweep_cancel", commands::CommandKind::Synchronous, &sweep_cancel_command},
    {"panel_turn_forget", commands::CommandKind::Synchronous, &panel_turn_forget_command},
    {"panel_turn_get", commands::CommandKind::Synchronous, &panel_turn_get_command},
});

}  // namespace

commands::CommandEntries sweep_command_entries() { return {commands::Wing::CursorLink, kEntries}; }

}  // namespace vokta::cursor_link
