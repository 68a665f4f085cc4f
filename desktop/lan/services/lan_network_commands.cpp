#include "desktop/lan/services/lan_network_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/lan/services/lan_network_state.hpp"

namespace vokta::lan_network {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

constexpr std::string_view kSelectionStateKey = "lanSelection";

// Both commands wait for the COM worker, so their scans run on a worker.
CommandOutcome lan_network_candidates_command(const CommandContext& context) {
    auto state = state_arg<LanSelectionState>(context, kSelectionStateKey);
    if (!state) return std::unexpected(state.error());
    auto view = commands::run_blocking(context, [state = *state] { return scan_candidates(*state); });
    if (!view) return std::unexpected(json::Value(view.error()));
    return json::encode(*view);
}

CommandOutcome lan_network_select_command(const CommandContext& context) {
    auto interface_id = json_arg<std::string>(context, "interfaceId");
    if (!interface_id) return std::unexpected(interface_id.error());
    auto state = state_arg<LanSelectionState>(context, kSelectionStateKey);
    if (!state) return std::unexpected(state.error());
    // Tokens and pairing offers name the old address; a new selection makes them all invalid.
    std::function<void()> selection_changed = [tokens = context.app.state().get<UploadTokenReset>(),
                                               offers = context.app.state().get<PairingOfferReset>()] {
        if (tokens) tokens->discard_upload_tokens();
        if (offers) offers->discard_pairing_offers();
    };
    auto view = commands::run_blocking(context, [state = *state, id = std::move(*interface_id),
                                                 changed = std::move(selection_changed)] {
        return select(*state, changed, id);
    });
    if (!view) return std::unexpected(json::Value(view.error()));
    if (!*view) return std::unexpected(json::Value(view->error()));
    return json::encode(**view);
}

constexpr auto kEntries = commands::sorted_entries({
    {"lan_network_candidates", commands::CommandKind::Synchronous, &lan_network_candidates_command},
    {"lan_network_select", commands::CommandKind::Synchronous, &lan_network_select_command},
});

}  // namespace

commands::CommandEntries lan_network_command_entries() { return {commands::Wing::Lan, kEntries}; }

}  // namespace vokta::lan_network
