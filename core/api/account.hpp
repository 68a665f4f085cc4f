#pragma once
// Account upkeep besides signing in: one-time e-mail codes, binding an e-mail address, setting
// and changing the password, and the two steps of a forgotten-password reset.
#include <string_view>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/identity.hpp"

namespace vokta::core::api::client {

// Without a session. `purpose` ("login", "register", "bind", ...) is passed on as given.
ApiResult<void> send_email_code(ApiClient& client, std::string_view email, std::string_view purpose,
                                std::string_view language);

// For the signed-in user ("user_token_required" otherwise, with nothing sent); a session the
// service rejects signs the user out here. On success the account as the service now reports it.
ApiResult<SessionIdentity> bind_email(ApiClient& client, std::string_view email, std::string_view code,
                                      std::string_view language);
ApiResult<SessionIdentity> set_password(ApiClient& client, std::string_view new_password, std::string_view language);

// The service answers with a new session, which replaces the user's.
ApiResult<SessionIdentity> change_password(ApiClient& client, std::string_view old_password,
                                           std::string_view new_password, std::string_view language);

// Without a session; the service mails a reset token, which the confirmation carries back.
// Neither signs anyone in or out.
ApiResult<void> request_password_reset(ApiClient& client, std::string_view email, std::string_view language);
ApiResult<void> confirm_password_reset(ApiClient& client, std::string_view token, std::string_view new_password,
                                       std::string_view language);

}  // namespace vokta::core::api::client
