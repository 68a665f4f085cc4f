#include "desktop/account/session/session_commands.hpp"

#include <memory>
#include <utility>

#include "core/api/bootstrap.hpp"
#include "core/api/session_state.hpp"
#include "core/api/sign_in.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::session {

namespace api = core::api;

core::api::ApiError with_remaining_identity(core::api::ApiError error, const core::api::SessionIdentity& identity) {
    json::Value details = json::Value::object();
    if (error.details && error.details->is_object()) {
        details = *error.details;
    } else if (error.details) {
        details["cause"] = *error.details;
    }
    details["identity"] = json::encode(identity);
    error.details = std::make_shared<const json::Value>(std::move(details));
    return error;
}

namespace {

using api::ApiClient;
using commands::CommandKind;

// A failed sign-out answers the identity that is left with its error.
api::ApiResult<api::SessionIdentity> logout(ApiClient& client, LanguageArgs& args) {
    auto identity = api::client::logout(client, args.language);
    if (!identity) {
        return std::unexpected(
            with_remaining_identity(std::move(identity.error()), api::client::current_identity(client)));
    }
    return identity;
}

// No job and no arguments: the identity is copied out under the client's lock on the task.
commands::CommandOutcome session_current_command(const commands::CommandContext& context) {
    auto client = cloud_client(context);
    if (!client) {
        return std::unexpected(std::move(client.error()));
    }
    return json::encode(api::client::current_identity(**client));
}

constexpr auto kSessionEntries = commands::sorted_entries({
    {"auth_logout", CommandKind::Asynchronous, &cloud_body<LanguageArgs, &logout>},
    {"session_bootstrap", CommandKind::Asynchronous,
     &cloud_body<LanguageArgs, [](ApiClient& c, LanguageArgs& a) { return api::client::bootstrap(c, a.language); }>},
    {"session_current", CommandKind::Asynchronous, &session_current_command},
    {"session_ensure", CommandKind::Asynchronous,
     &cloud_body<LanguageArgs,
                 [](ApiClient& c, LanguageArgs& a) { return api::client::ensure_session(c, a.language); }>},
    {"session_me", CommandKind::Asynchronous,
     &cloud_body<LanguageArgs, [](ApiClient& c, LanguageArgs& a) { return api::client::me(c, a.language); }>},
});

}  // namespace

commands::CommandEntries session_command_entries() { return {commands::Wing::Account, kSessionEntries}; }

}  // namespace vokta::session
