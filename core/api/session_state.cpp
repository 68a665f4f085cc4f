#include "core/api/session_state.hpp"

#include <future>

#include "common/log/log.hpp"
#include "core/api/client_info.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/log_target.hpp"
#include "core/api/response.hpp"
#include "core/api/session.hpp"

namespace vokta::core::api {

struct AnonymousCreation {
    std::shared_future<ApiResult<SessionIdentity>> result;
};

namespace {

struct AnonymousResponse {
    std::string anonymous_token;
    std::string signing_secret;
    std::optional<std::string> anonymous_identity_id;
    std::optional<std::string> expires_at;
};

struct MeResponse {
    std::string identity_type;
    std::optional<std::string> anonymous_identity_id;
    std::optional<std::string> expires_at;
    std::optional<UserInfo> user;
};

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::AnonymousResponse> {
    using T = vokta::core::api::AnonymousResponse;
    static constexpr std::string_view name = "AnonymousResponse";
    static constexpr auto fields = std::tuple{
        vokta::json::field("anonymousToken", &T::anonymous_token),
        vokta::json::field("signingSecret", &T::signing_secret),
        vokta::json::field("anonymousIdentityId", &T::anonymous_identity_id),
        vokta::json::field("expiresAt", &T::expires_at),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::MeResponse> {
    using T = vokta::core::api::MeResponse;
    static constexpr std::string_view name = "MeResponse";
    static constexpr auto fields = std::tuple{
        vokta::json::field("identityType", &T::identity_type),
        vokta::json::field("anonymousIdentityId", &T::anonymous_identity_id),
        vokta::json::field("expiresAt", &T::expires_at),
        vokta::json::field("user", &T::user),
    };
};

namespace vokta::core::api::client {
namespace {

SessionIdentity identity_of(IdentityType type, const Secret& secret) {
    return SessionIdentity{.identity_type = type, .subject_id = secret.sub_id, .expires_at = secret.expires_at};
}

std::string client_info_body(const ApiClientState& state, std::string_view language) {
    return client_info(state, language).to_json();
}

// Stores the answer's session, then puts it in the slot.
ApiResult<SessionIdentity> take_anonymous_answer(ApiClient& client, ApiResult<std::string> body) {
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto answer = decode_json<AnonymousResponse>(*body);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    Secret secret{
        .token = std::move(answer->anonymous_token),
        .signing_secret = std::move(answer->signing_secret),
        .sub_id = std::move(answer->anonymous_identity_id),
        .expires_at = std::move(answer->expires_at),
    };
    session::save_anonymous_secret(client.secret_store(), secret);
    SessionIdentity identity = identity_of(IdentityType::anonymous, secret);
    client.with_state([&](ApiClientState& state) { state.anonymous = std::move(secret); });
    return identity;
}

void forget_anonymous_session(ApiClient& client) {
    client.secret_store().remove(session::kAnonymousKey);
    client.with_state([](ApiClientState& state) { state.anonymous.reset(); });
}

// create_anonymous_session, or the result of the one another ensure_session is making.
ApiResult<SessionIdentity> shared_creation(ApiClient& client, std::string_view language) {
    std::promise<ApiResult<SessionIdentity>> promise;
    std::shared_ptr<AnonymousCreation> mine;
    const std::shared_ptr<AnonymousCreation> joined = client.with_state(
        [&](ApiClientState& state) -> std::shared_ptr<AnonymousCreation> {
            if (state.anonymous_creation) {
                return state.anonymous_creation;
            }
            mine = std::make_shared<AnonymousCreation>(AnonymousCreation{promise.get_future().share()});
            state.anonymous_creation = mine;
            return nullptr;
        });
    if (joined) {
        return joined->result.get();
    }
    auto finish = [&] {
        client.with_state([&](ApiClientState& state) {
            if (state.anonymous_creation == mine) {
                state.anonymous_creation.reset();
            }
        });
    };
    try {
        ApiResult<SessionIdentity> result = create_anonymous_session(client, language);
        finish();
        promise.set_value(result);
        return result;
    } catch (...) {
        finish();
        promise.set_exception(std::current_exception());
        throw;
    }
}

}  // namespace

Credential current_credential(const ApiClient& client) {
    return client.with_state([](const ApiClientState& state) {
        if (state.user) {
            return Credential{AuthMode::User, state.user};
        }
        if (state.anonymous) {
            return Credential{AuthMode::Anonymous, state.anonymous};
        }
        return Credential{};
    });
}

ApiResult<Secret> require_user_credential(const ApiClient& client) {
    auto user = client.with_state([](const ApiClientState& state) { return state.user; });
    if (!user) {
        return std::unexpected(client_error("user_token_required"));
    }
    return std::move(*user);
}

SessionIdentity current_identity(const ApiClient& client) {
    return client.with_state([](const ApiClientState& state) {
        if (state.user) {
            return identity_of(IdentityType::user, *state.user);
        }
        if (state.anonymous) {
            return identity_of(IdentityType::anonymous, *state.anonymous);
        }
        return SessionIdentity{};
    });
}

ApiResult<SessionIdentity> create_anonymous_session(ApiClient& client, std::string_view language) {
    const std::string body = client.with_state(
        [&](const ApiClientState& state) { return client_info_body(state, language); });
    return take_anonymous_answer(client, send_request(client, "POST", "/auth/anonymous", body, AuthMode::None, nullptr,
                                                      false, language));
}

ApiResult<SessionIdentity> refresh_anonymous_session(ApiClient& client, std::string_view language) {
    std::optional<Secret> secret;
    std::string body;
    client.with_state([&](const ApiClientState& state) {
        secret = state.anonymous;
        if (secret) {
            body = client_info_body(state, language);
        }
    });
    if (!secret) {
        return std::unexpected(client_error("no_anonymous_session"));
    }
    return take_anonymous_answer(client, send_request(client, "POST", "/auth/anonymous", body, AuthMode::Anonymous,
                                                      &*secret, true, language));
}

ApiResult<SessionIdentity> me(ApiClient& client, std::string_view language) {
    const Credential credential = current_credential(client);
    if (credential.mode == AuthMode::None) {
        return SessionIdentity{};
    }
    auto body = send_request(client, "GET", "/auth/me", {}, credential.mode, &*credential.secret, false, language);
    if (!body) {
        if (credential.mode == AuthMode::User && is_session_invalid(body.error())) {
            VOKTA_LOG_INFO(kLogTarget, "user session rejected by the service; forgotten", {"code", body.error().code});
            clear_user_session(client);
        }
        return std::unexpected(std::move(body.error()));
    }
    auto answer = decode_json<MeResponse>(*body);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    if (answer->identity_type == "user") {
        return SessionIdentity{.identity_type = IdentityType::user, .user = std::move(answer->user)};
    }
    return SessionIdentity{
        .identity_type = IdentityType::anonymous,
        .subject_id = std::move(answer->anonymous_identity_id),
        .expires_at = std::move(answer->expires_at),
    };
}

ApiResult<SessionIdentity> ensure_session(ApiClient& client, std::string_view language) {
    const auto [has_user, has_anonymous] = client.with_state(
        [](const ApiClientState& state) { return std::pair{state.user.has_value(), state.anonymous.has_value()}; });
    if (has_user) {
        auto checked = me(client, language);
        if (checked) {
            return checked;
        }
        if (is_session_invalid(checked.error())) {
            clear_user_session(client);
            return shared_creation(client, language);
        }
        VOKTA_LOG_INFO(kLogTarget, "user session kept while the service cannot confirm it",
                       {"code", checked.error().code});
        return current_identity(client);
    }
    if (!has_anonymous) {
        return shared_creation(client, language);
    }
    auto refreshed = refresh_anonymous_session(client, language);
    if (!refreshed && is_session_invalid(refreshed.error())) {
        VOKTA_LOG_INFO(kLogTarget, "anonymous session rejected by the service; making a new one",
                       {"code", refreshed.error().code});
        forget_anonymous_session(client);
        return shared_creation(client, language);
    }
    return refreshed;
}

}  // namespace vokta::core::api::client
