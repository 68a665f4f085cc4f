#pragma once
// The service's answer when it hands out a user session (sign-in, registration, a password
// change), and the session secret made from it.
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/json/record.hpp"
#include "core/api/identity.hpp"
#include "core/api/secret.hpp"

namespace vokta::core::api {

struct LoginResponse {
    std::string token;
    std::string signing_secret;
    std::optional<std::string> session_id;
    std::optional<std::string> client_type;
    std::optional<std::string> expires_at;
    UserInfo user;
    std::optional<MergeStatus> merge_status;
};

// The user session the answer hands out; its token and signing secret are moved out.
inline Secret take_user_secret(LoginResponse& login) {
    return Secret{
        .token = std::move(login.token),
        .signing_secret = std::move(login.signing_secret),
        .sub_id = login.session_id,
        .expires_at = login.expires_at,
    };
}

}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::LoginResponse> {
    using T = vokta::core::api::LoginResponse;
    static constexpr std::string_view name = "LoginResponse";
    static constexpr auto fields = std::tuple{
        vokta::json::field("token", &T::token),
        vokta::json::field("signingSecret", &T::signing_secret),
        vokta::json::field("sessionId", &T::session_id),
        vokta::json::field("clientType", &T::client_type),
        vokta::json::field("expiresAt", &T::expires_at),
        vokta::json::field("user", &T::user),
        vokta::json::field("mergeStatus", &T::merge_status),
    };
};
