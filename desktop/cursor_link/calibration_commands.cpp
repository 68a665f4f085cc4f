#include "desktop/cursor_link/calibration_commands.hpp"

#include "common/json/decode.hpp"
#include "common/json/verbatim.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/cursor_link/link_command_support.hpp"
#include "desktop/cursor_link/cursor_context.hpp"
#include "desktop/cursor_link/display_reports.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;

namespace {

template <class T>
CommandOutcome value_or_error(const std::expected<T, std::string>& outcome) {
    if (!outcome) return std::unexpected(json::Value(outcome.error()));
    if constexpr (std::is_void_v<T>) {
        return json::Value(nullptr);
    } else {
        return json::Value(*outcome);
    }
}

CommandOutcome display_state_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    const auto cached = display_state_snapshot((*link)->state());
    if (!cached) return json::Value(nullptr);
    json::Value out = json::Value::object();
    out["topologyEpoch"] = cached->topology_epoch;
    out["state"] = cached->text ? json::verbatim(*cached->text) : json::Value(nullptr);
    return out;
}

CommandOutcome rotation_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    const auto rotation = rotation_snapshot((*link)->state());
    return rotation ? json::encode(*rotation) : json::Value(nullptr);
}

CommandOutcome device_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    const auto device = device_snapshot((*link)->state());
    return device ? json::encode(*device) : json::Value(nullptr);
}

CommandOutcome cursor_context_command(const CommandContext& context) {
    CursorContext c;
    auto epoch = json_arg<std::uint64_t>(context, "epoch");
    if (!epoch) return std::unexpected(epoch.error());
    auto generation = json_arg<std::uint32_t>(context, "generation");
    if (!generation) return std::unexpected(generation.error());
    auto kind = json_arg<std::string>(context, "topologyKind");
    if (!kind) return std::unexpected(kind.error());
    auto display = json_arg<std::int32_t>(context, "cursorDisplayId");
    if (!display) return std::unexpected(display.error());
    auto x = json_arg<double>(context, "x");
    if (!x) return std::unexpected(x.error());
    auto y = json_arg<double>(context, "y");
    if (!y) return std::unexpected(y.error());
    auto w = json_arg<double>(context, "w");
    if (!w) return std::unexpected(w.error());
    auto h = json_arg<double>(context, "h");
    if (!h) return std::unexpected(h.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    c = CursorContext{*epoch, *generation, std::move(*kind), *display, *x, *y, *w, *h};
    return blocking(context, [link = *link, c] { return value_or_error(send_cursor_context(*link, c)); });
}

// The begin options: absent, null, {"selfTest": bool} or [bool] / []; the self-test flag.
std::expected<bool, json::Value> self_test_option(const CommandContext& context) {
    const json::Value* payload = context.call.payload.json();
    if (payload == nullptr || !payload->is_object() || !payload->contains("options")) return false;
    const json::Value& options = (*payload)["options"];
    const auto refuse = [&] {
        return std::unexpected(json::Value(commands::invalid_args_text(
            context.call.name, "options", "expected an object with a boolean selfTest or an array of one boolean")));
    };
    if (options.is_null()) return false;
    if (options.is_array()) {
        if (options.empty()) return false;
        if (options.size() == 1 && options[0].is_boolean()) return options[0].get<bool>();
        return refuse();
    }
    if (!options.is_object()) return refuse();
    const auto self_test = options.find("selfTest");
    if (self_test == options.end()) return false;
    if (!self_test->is_boolean()) return refuse();
    return self_test->get<bool>();
}

CommandOutcome raw_test_begin_command(const CommandContext& context) {
    auto self_test = self_test_option(context);
    if (!self_test) return std::unexpected(self_test.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return blocking(context, [link = *link, self_test = *self_test]() -> CommandOutcome {
        auto begun = raw_test_begin(*link, self_test);
        if (!begun) return std::unexpected(json::Value(begun.error()));
        return status_value(*begun);
    });
}

CommandOutcome raw_test_end_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return blocking(context, [link = *link] { return value_or_error(raw_test_end(*link)); });
}

CommandOutcome raw_test_tap_command(const CommandContext& context) {
    auto x = json_arg<double>(context, "xPct");
    if (!x) return std::unexpected(x.error());
    auto y = json_arg<double>(context, "yPct");
    if (!y) return std::unexpected(y.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return blocking(context, [link = *link, x = *x, y = *y]() -> CommandOutcome {
        auto tapped = raw_test_tap(*link, x, y, kNoPointIndex);
        if (!tapped) return std::unexpected(json::Value(tapped.error()));
        return json::Value(nullptr);
    });
}

CommandOutcome raw_test_status_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return status_value(raw_test_snapshot((*link)->state()));
}

CommandOutcome raw_test_set_orientation_command(const CommandContext& context) {
    auto target = json_arg<std::string>(context, "target");
    if (!target) return std::unexpected(target.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return blocking(context, [link = *link, target = std::move(*target)] {
        return value_or_error(raw_test_set_orientation(*link, target));
    });
}

constexpr auto kEntries = commands::sorted_entries({
    {"cursor_link_cursor_context", commands::CommandKind::Synchronous, &cursor_context_command},
    {"cursor_link_device", commands::CommandKind::Synchronous, &device_command},
    {"cursor_link_display_state", commands::CommandKind::Synchronous, &display_state_command},
    {"cursor_link_raw_test_begin", commands::CommandKind::Synchronous, &raw_test_begin_command},
    {"cursor_link_raw_test_end", commands::CommandKind::Synchronous, &raw_test_end_command},
    {"cursor_link_raw_test_set_orientation", commands::CommandKind::Synchronous, &raw_test_set_orientation_command},
    {"cursor_link_raw_test_status", commands::CommandKind::Synchronous, &raw_test_status_command},
    {"cursor_link_raw_test_tap", commands::CommandKind::Synchronous, &raw_test_tap_command},
    {"cursor_link_rotation", commands::CommandKind::Synchronous, &rotation_command},
});

}  // namespace

commands::CommandEntries calibration_command_entries() { return {commands::Wing::CursorLink, kEntries}; }

}  // namespace vokta::cursor_link
