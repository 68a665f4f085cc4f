#include "core/api/sign_in.hpp"

#include <initializer_list>
#include <utility>

#include "common/log/log.hpp"
#include "core/api/client_info.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/log_target.hpp"
#include "core/api/login_response.hpp"
#include "core/api/request.hpp"
#include "core/api/session.hpp"
#include "core/api/session_state.hpp"

namespace vokta::core::api::client {
namespace {

using Member = std::pair<std::string_view, std::string_view>;

// The client info's members, the operation's own ones, then the anonymous token of this moment.
std::string login_body(ApiClient& client, std::string_view language, std::initializer_list<Member> own) {
    return client.with_state([&](const ApiClientState& state) {
        json::Value body = client_info(state, language).write_members();
        for (const auto& [key, value] : own) {
            body[std::string(key)] = std::string(value);
        }
        body["anonymousToken"] = state.anonymous ? state.anonymous->token : std::string();
        return json::to_string(body);
    });
}

}  // namespace

ApiResult<SessionIdentity> login_email(ApiClient& client, std::string_view email, std::string_view code,
                                       std::string_view language) {
    return complete_login(client, "/auth/login/email", login_body(client, language, {{"email", email}, {"code", code}}),
                          language);
}

ApiResult<SessionIdentity> login_username(ApiClient& client, std::string_view username, std::string_view password,
                                          std::string_view language) {
    return complete_login(client, "/auth/login/username",
                          login_body(client, language, {{"username", username}, {"password", password}}), language);
}

ApiResult<SessionIdentity> register_email(ApiClient& client, std::string_view email, std::string_view code,
                                          std::optional<std::string_view> username,
                                          std::optional<std::string_view> password, std::string_view language) {
    return complete_login(client, "/auth/register/email",
                          login_body(client, language,
                                     {{"email", email},
                                      {"code", code},
                                      {"username", username.value_or("")},
                                      {"password", password.value_or("")}}),
                          language);
}

ApiResult<SessionIdentity> register_username(ApiClient& client, std::string_view username, std::string_view password,
                                             std::string_view language) {
    return complete_login(client, "/auth/register/username",
                          login_body(client, language, {{"username", username}, {"password", password}}), language);
}

ApiResult<SessionIdentity> complete_login(ApiClient& client, std::string_view path, std::string_view body,
                                          std::string_view language) {
    auto answer = send_request(client, "POST", path, body, AuthMode::None, nullptr, false, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    auto login = decode_json<LoginResponse>(*answer);
    if (!login) {
        return std::unexpected(std::move(login.error()));
    }
    Secret secret = take_user_secret(*login);
    // The stored anonymous session goes only once the user's is stored: a refused write must not
    // leave the next start with neither.
    if (session::save_user_secret(client.secret_store(), secret)) {
        client.secret_store().remove(session::kAnonymousKey);
    } else {
        VOKTA_LOG_WARN(kLogTarget, "user session not stored for later runs; the stored anonymous one is kept");
    }
    client.with_state([&](ApiClientState& state) {
        state.user = std::move(secret);
        state.anonymous.reset();
    });
    VOKTA_LOG_INFO(kLogTarget, "user signed in", {"path", std::string(path)});
    return SessionIdentity{
        .identity_type = IdentityType::user,
        .subject_id = std::move(login->session_id),
        .user = std::move(login->user),
        .expires_at = std::move(login->expires_at),
        .merge_status = std::move(login->merge_status),
    };
}

ApiResult<SessionIdentity> logout(ApiClient& client, std::string_view language) {
    const auto user = client.with_state([](const ApiClientState& state) { return state.user; });
    if (user) {
        // The service's answer changes nothing: the user is signed out here in any case.
        (void)send_request(client, "POST", "/auth/logout", {}, AuthMode::User, &*user, false, language);
    }
    clear_user_session(client);
    return ensure_session(client, language);
}

}  // namespace vokta::core::api::client
