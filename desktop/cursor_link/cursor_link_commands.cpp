#include "desktop/cursor_link/cursor_link_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/cursor_link/link_command_support.hpp"
#include "desktop/cursor_link/pairing.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;

namespace {

CommandOutcome cursor_link_start_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    // The interface rescan blocks, so the offer is made on a worker.
    auto offer = commands::run_blocking(context, [link = *link] { return start_pairing_offer(*link); });
    if (!offer) return std::unexpected(json::Value(offer.error()));
    if (!*offer) return std::unexpected(json::Value(offer->error()));
    return json::encode(**offer);
}

CommandOutcome cursor_link_stop_command(const CommandContext& context) {
    auto token = json_arg<std::string>(context, "token");
    if (!token) return std::unexpected(token.error());
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    stop_pairing_offer((*link)->state(), *token);
    return json::Value(nullptr);
}

CommandOutcome cursor_link_trusted_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return trusted_device_view(**link);
}

CommandOutcome cursor_link_capabilities_command(const CommandContext& context) {
    auto link = link_arg(context);
    if (!link) return std::unexpected(link.error());
    return capabilities(**link, context.app.config().version);
}

constexpr auto kEntries = commands::sorted_entries({
    {"cursor_link_capabilities", commands::CommandKind::Synchronous, &cursor_link_capabilities_command},
    {"cursor_link_start", commands::CommandKind::Synchronous, &cursor_link_start_command},
    {"cursor_link_stop", commands::CommandKind::Synchronous, &cursor_link_stop_command},
    {"cursor_link_trusted", commands::CommandKind::Synchronous, &cursor_link_trusted_command},
});

}  // namespace

commands::CommandEntries cursor_link_command_entries() { return {commands::Wing::CursorLink, kEntries}; }

}  // namespace vokta::cursor_link
