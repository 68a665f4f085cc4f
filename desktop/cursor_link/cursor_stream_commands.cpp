#include "desktop/cursor_link/cursor_stream_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/link_command_support.hpp"
#include "desktop/cursor_link/link_status_report.hpp"

namespace vokta::cursor_link {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;

namespace {

// Runs `act` on the managed link, answering null.
template <class Act>
CommandOutcome with_link(const CommandContext& context, Act&& act) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    act(**link);
    return json::Value(nullptr);
}

CommandOutcome stream_start_command(const CommandContext& context) {
    return with_link(context, [](CursorLink& link) { cursor_stream::start(link.state()); });
}

CommandOutcome stream_stop_command(const CommandContext& context) {
    return with_link(context, [](CursorLink& link) { cursor_stream::stop_and_hide(link.state()); });
}

CommandOutcome stream_tap_flash_command(const CommandContext& context) {
    return with_link(context, [](CursorLink& link) { (void)cursor_stream::tap_flash(link.state()); });
}

CommandOutcome link_send_command(const CommandContext& context) {
    auto x = json_arg<std::uint16_t>(context, "x");
    if (!x) return std::unexpected(x.error());
    auto y = json_arg<std::uint16_t>(context, "y");
    if (!y) return std::unexpected(y.error());
    auto tap = json_arg<bool>(context, "tapFlash");
    if (!tap) return std::unexpected(tap.error());
    return with_link(context, [&](CursorLink& link) {
        if (*tap) {
            serial_diag::cursor_census().edge_flash.fetch_add(1, std::memory_order_relaxed);
        }
        CursorLinkState& state = link.state();
        (void)cursor_stream::send_packet(state, *x, *y, *tap, !*tap, cursor_stream::now_us(state));
    });
}

CommandOutcome link_unpair_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    if (auto failed = unpair(**link, context.app)) {
        return std::unexpected(json::Value(*failed));
    }
    return json::Value(nullptr);
}

CommandOutcome link_status_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    const Instant now = (*link)->now();
    return json::encode(link_status_at(*(*link)->state().lock(), now));
}

CommandOutcome data_link_status_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return json::encode(data_link_status_of(*(*link)->state().lock()));
}

constexpr auto kStreamEntries = commands::sorted_entries({
    {"cursor_link_hide", commands::CommandKind::Synchronous, &stream_stop_command},
    {"cursor_link_send", commands::CommandKind::Synchronous, &link_send_command},
    {"cursor_link_status", commands::CommandKind::Synchronous, &link_status_command},
    {"cursor_link_unpair", commands::CommandKind::Synchronous, &link_unpair_command},
    {"cursor_stream_start", commands::CommandKind::Synchronous, &stream_start_command},
    {"cursor_stream_stop", commands::CommandKind::Synchronous, &stream_stop_command},
    {"cursor_stream_tap_flash", commands::CommandKind::Synchronous, &stream_tap_flash_command},
    {"data_link_status", commands::CommandKind::Synchronous, &data_link_status_command},
});

}  // namespace

commands::CommandEntries cursor_stream_command_entries() { return {commands::Wing::CursorLink, kStreamEntries}; }

}  // namespace vokta::cursor_link
