#include "desktop/account/session/auth_commands.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "core/api/account.hpp"
#include "core/api/sign_in.hpp"
#include "desktop/account/session/auth_args.hpp"
#include "desktop/account/session/cloud_command.hpp"

namespace vokta::session {
namespace {

namespace api = core::api;
namespace client = core::api::client;
using commands::CommandContext;
using commands::CommandOutcome;

// The record from "args"; a refusal names the key, the command and the fault, not the value.
template <class Args>
std::expected<Args, json::Value> account_args(const CommandContext& context) {
    auto value = commands::argument_value(context, kArgsKey);
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    auto decoded = json::decode<Args>(**value);
    if (!decoded) {
        return std::unexpected(json::Value(
            commands::invalid_args_text(context.call.name, kArgsKey, without_values(decoded.error().message))));
    }
    return std::move(*decoded);
}

// An unreadable answer of the service may hold a session token; its description keeps none.
template <class T>
api::ApiResult<T> quiet(api::ApiResult<T> result) {
    if (!result && result.error().code == "invalid_response" && result.error().message) {
        result.error().message = without_values(*result.error().message);
    }
    return result;
}

// The body of an account command: `Call`, a lambda without captures, takes the client and the
// record.
template <class Args, auto Call>
CommandOutcome account_body(const CommandContext& context) {
    return session::cloud_command_with(context, &account_args<Args>,
                                       [](api::ApiClient& c, Args& args) { return quiet(Call(c, args)); });
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

using api::ApiClient;
using commands::CommandKind;

constexpr auto kAuthEntries = commands::sorted_entries({
    {"auth_bind_email", CommandKind::Asynchronous,
     &account_body<BindEmailArgs,
                   [](ApiClient& c, BindEmailArgs& a) { return client::bind_email(c, a.email, a.code, a.language); }>},
    {"auth_change_password", CommandKind::Asynchronous,
     &account_body<ChangePasswordArgs,
                   [](ApiClient& c, ChangePasswordArgs& a) {
                       return client::change_password(c, a.old_password, a.new_password, a.language);
                   }>},
    {"auth_login_email", CommandKind::Asynchronous,
     &account_body<LoginEmailArgs,
                   [](ApiClient& c, LoginEmailArgs& a) {
                       return client::login_email(c, a.email, a.code, a.language);
                   }>},
    {"auth_login_username", CommandKind::Asynchronous,
     &account_body<LoginUsernameArgs,
                   [](ApiClient& c, LoginUsernameArgs& a) {
                       return client::login_username(c, a.username, a.password, a.language);
                   }>},
    {"auth_password_reset_confirm", CommandKind::Asynchronous,
     &account_body<PasswordResetConfirmArgs,
                   [](ApiClient& c, PasswordResetConfirmArgs& a) {
                       return client::confirm_password_reset(c, a.token, a.new_password, a.language);
                   }>},
    {"auth_password_reset_request", CommandKind::Asynchronous,
     &account_body<PasswordResetRequestArgs,
                   [](ApiClient& c, PasswordResetRequestArgs& a) {
                       return client::request_password_reset(c, a.email, a.language);
                   }>},
    {"auth_register_email", CommandKind::Asynchronous,
     &account_body<RegisterEmailArgs,
                   [](ApiClient& c, RegisterEmailArgs& a) {
                       return client::register_email(c, a.email, a.code, view(a.username), view(a.password),
                                                     a.language);
                   }>},
    {"auth_register_username", CommandKind::Asynchronous,
     &account_body<RegisterUsernameArgs,
                   [](ApiClient& c, RegisterUsernameArgs& a) {
                       return client::register_username(c, a.username, a.password, a.language);
                   }>},
    {"auth_send_email_code", CommandKind::Asynchronous,
     &account_body<EmailCodeArgs,
                   [](ApiClient& c, EmailCodeArgs& a) {
                       return client::send_email_code(c, a.email, a.purpose, a.language);
                   }>},
    {"auth_set_password", CommandKind::Asynchronous,
     &account_body<SetPasswordArgs,
                   [](ApiClient& c, SetPasswordArgs& a) {
                       return client::set_password(c, a.new_password, a.language);
                   }>},
});

}  // namespace

commands::CommandEntries auth_command_entries() { return {commands::Wing::Account, kAuthEntries}; }

}  // namespace vokta::session
