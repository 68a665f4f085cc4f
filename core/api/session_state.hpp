#pragma once
// The installation's session: the credential every request carries, the anonymous session that
// holds the cloud data until a user signs in, and the call that leaves a working session.
#include <string_view>

#include "core/api/client.hpp"
#include "core/api/error.hpp"
#include "core/api/identity.hpp"

namespace vokta::core::api::client {

// No network, no credential store.
Credential current_credential(const ApiClient& client);
// "user_token_required" without a signed-in user.
ApiResult<Secret> require_user_credential(const ApiClient& client);
// From the slots alone; never fills `user` or `merge_status`.
SessionIdentity current_identity(const ApiClient& client);

ApiResult<SessionIdentity> create_anonymous_session(ApiClient& client, std::string_view language);
ApiResult<SessionIdentity> refresh_anonymous_session(ApiClient& client, std::string_view language);
// Asks the service whose session the current credential is; "none" without any, sent nowhere.
ApiResult<SessionIdentity> me(ApiClient& client, std::string_view language);

// Checks the user session, else refreshes the anonymous one, and creates an anonymous session
// where the service rejects them or there is none. Calls that overlap share one creation.
ApiResult<SessionIdentity> ensure_session(ApiClient& client, std::string_view language);

}  // namespace vokta::core::api::client
