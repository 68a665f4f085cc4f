#pragma once
// Turning the installation's session into a user session (sign-in and registration, which hand
// the anonymous token over so the service can merge its data) and back (sign-out).
#include <optional>
#include <string_view>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/identity.hpp"

namespace vokta::core::api::client {

ApiResult<SessionIdentity> login_email(ApiClient& client, std::string_view email, std::string_view code,
                                       std::string_view language);
ApiResult<SessionIdentity> login_username(ApiClient& client, std::string_view username, std::string_view password,
                                          std::string_view language);
ApiResult<SessionIdentity> register_email(ApiClient& client, std::string_view email, std::string_view code,
                                          std::optional<std::string_view> username,
                                          std::optional<std::string_view> password, std::string_view language);
ApiResult<SessionIdentity> register_username(ApiClient& client, std::string_view username, std::string_view password,
                                             std::string_view language);

// Sends a sign-in or registration body and, on success, replaces the sessions with the user's.
ApiResult<SessionIdentity> complete_login(ApiClient& client, std::string_view path, std::string_view body,
                                          std::string_view language);

// Tells the service (when a user is signed in, ignoring its answer), forgets the user session
// and ends with ensure_session.
ApiResult<SessionIdentity> logout(ApiClient& client, std::string_view language);

}  // namespace vokta::core::api::client
