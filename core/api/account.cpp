#include "core/api/account.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "core/api/client_info.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/log_target.hpp"
#include "core/api/login_response.hpp"
#include "core/api/request.hpp"
#include "core/api/response.hpp"
#include "core/api/session.hpp"
#include "core/api/session_state.hpp"

namespace vokta::core::api {
namespace {

// Only its form is checked; the id is not used.
struct EmailCodeResponse {
    std::optional<std::string> code_id;
};

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::EmailCodeResponse> {
    using T = vokta::core::api::EmailCodeResponse;
    static constexpr std::string_view name = "EmailCodeResponse";
    static constexpr auto fields = std::tuple{vokta::json::field("codeId", &T::code_id)};
};

namespace vokta::core::api::client {
namespace {

using Member = std::pair<std::string_view, std::string_view>;

json::Value with_members(json::Value body, std::initializer_list<Member> own) {
    for (const auto& [key, value] : own) {
        body[std::string(key)] = std::string(value);
    }
    return body;
}

std::string plain_body(std::initializer_list<Member> own) {
    return json::to_string(with_members(json::Value::object(), own));
}

// The client info's nine members, then the operation's own.
std::string body_with_client_info(ApiClient& client, std::string_view language, std::initializer_list<Member> own) {
    return client.with_state([&](const ApiClientState& state) {
        return json::to_string(with_members(client_info(state, language).write_members(), own));
    });
}

ApiResult<std::string> send_unauthorised(ApiClient& client, std::string_view path, std::string_view body,
                                         std::string_view language) {
    return send_request(client, "POST", path, body, AuthMode::None, nullptr, false, language);
}

// Sends for the signed-in user; a session the service no longer accepts is forgotten here.
ApiResult<std::string> send_as_user(ApiClient& client, const Secret& user, std::string_view path, std::string_view body,
                                    std::string_view language) {
    auto answer = send_request(client, "POST", path, body, AuthMode::User, &user, false, language);
    if (!answer && is_session_invalid(answer.error())) {
        VOKTA_LOG_INFO(kLogTarget, "user session refused; signed out", {"path", std::string(path)},
                       {"code", answer.error().code});
        clear_user_session(client);
    }
    return answer;
}

// The change is made; the identity is asked for again so the caller sees the account as it
// is now.
ApiResult<SessionIdentity> change_then_me(ApiClient& client, const Secret& user, std::string_view path,
                                          const std::string& body, std::string_view language) {
    if (auto answer = send_as_user(client, user, path, body, language); !answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return me(client, language);
}

}  // namespace

ApiResult<void> send_email_code(ApiClient& client, std::string_view email, std::string_view purpose,
                                std::string_view language) {
    const std::string body = body_with_client_info(client, language, {{"email", email}, {"purpose", purpose}});
    auto answer = send_unauthorised(client, "/auth/email-code/send", body, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    if (auto decoded = decode_json<EmailCodeResponse>(*answer); !decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return {};
}

ApiResult<SessionIdentity> bind_email(ApiClient& client, std::string_view email, std::string_view code,
                                      std::string_view language) {
    auto user = require_user_credential(client);
    if (!user) {
        return std::unexpected(std::move(user.error()));
    }
    const std::string body = body_with_client_info(client, language, {{"email", email}, {"code", code}});
    return change_then_me(client, *user, "/auth/bind-email", body, language);
}

ApiResult<SessionIdentity> set_password(ApiClient& client, std::string_view new_password, std::string_view language) {
    auto user = require_user_credential(client);
    if (!user) {
        return std::unexpected(std::move(user.error()));
    }
    return change_then_me(client, *user, "/auth/password/set", plain_body({{"newPassword", new_password}}), language);
}

ApiResult<SessionIdentity> change_password(ApiClient& client, std::string_view old_password,
                                           std::string_view new_password, std::string_view language) {
    auto user = require_user_credential(client);
    if (!user) {
        return std::unexpected(std::move(user.error()));
    }
    const std::string body = plain_body({{"oldPassword", old_password}, {"newPassword", new_password}});
    auto answer = send_as_user(client, *user, "/auth/password/change", body, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    auto login = decode_json<LoginResponse>(*answer);
    if (!login) {
        return std::unexpected(std::move(login.error()));
    }
    Secret secret = take_user_secret(*login);
    session::save_user_secret(client.secret_store(), secret);
    // Whatever the slot holds now: the service has ended the session this request carried.
    client.with_state([&](ApiClientState& state) { state.user = std::move(secret); });
    VOKTA_LOG_INFO(kLogTarget, "password changed; new user session kept");
    return SessionIdentity{
        .identity_type = IdentityType::user,
        .subject_id = std::move(login->session_id),
        .user = std::move(login->user),
        .expires_at = std::move(login->expires_at),
    };
}

ApiResult<void> request_password_reset(ApiClient& client, std::string_view email, std::string_view language) {
    const std::string body = body_with_client_info(client, language, {{"email", email}});
    if (auto answer = send_unauthorised(client, "/auth/password-reset/request", body, language); !answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return {};
}

ApiResult<void> confirm_password_reset(ApiClient& client, std::string_view token, std::string_view new_password,
                                       std::string_view language) {
    const std::string body = plain_body({{"token", token}, {"newPassword", new_password}});
    if (auto answer = send_unauthorised(client, "/auth/password-reset/confirm", body, language); !answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return {};
}

}  // namespace vokta::core::api::client
