#include "desktop/account/app_update/app_update_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/account/app_update/app_update_state.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::app_update {
namespace {

using commands::CommandContext;
using commands::CommandOutcome;

constexpr std::string_view kStateKey = "state";

CommandOutcome app_update_check_command(const CommandContext& context) {
    auto update = commands::state_arg<AppUpdateState>(context, kStateKey);
    if (!update) return std::unexpected(std::move(update.error()));
    return session::cloud_command<session::LanguageArgs>(
        context, [update = std::move(*update)](core::api::ApiClient& client, const session::LanguageArgs& args) {
            auto offer = core::api::app_update::check_app_update(client, args.language);
            if (offer) update->remember_offer(*offer);
            return offer;
        });
}

// Takes nothing from the web app: what is downloaded is the offer the last check returned.
CommandOutcome app_update_download_command(const CommandContext& context) {
    auto update = commands::state_arg<AppUpdateState>(context, kStateKey);
    if (!update) return std::unexpected(std::move(update.error()));
    auto client = session::cloud_client(context);
    if (!client) return std::unexpected(std::move(client.error()));
    switch ((*update)->start_download(std::move(*client), context.app)) {
        case DownloadStart::started: break;
        case DownloadStart::running: return std::unexpected(json::Value("update_download_running"));
        case DownloadStart::no_offer:
            (void)context.app.emit(kUpdateEvent,
                                   json::encode_text(AppUpdateProgress{.kind = "error", .code = "update_unverified"}));
            break;
    }
    return json::Value(nullptr);
}

constexpr auto kAppUpdateEntries = commands::sorted_entries({
    {"app_update_check", commands::CommandKind::Asynchronous, &app_update_check_command},
    {"app_update_download", commands::CommandKind::Synchronous, &app_update_download_command},
});

}  // namespace

commands::CommandEntries app_update_command_entries() { return {commands::Wing::Account, kAppUpdateEntries}; }

}  // namespace vokta::app_update
