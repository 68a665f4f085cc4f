#pragma once
// One request for the installation's data (profiles, templates, share codes)
// under the session's current credential, and its answer decoded. Includes the
// JSON codecs: for .cpp files only.
#include <string_view>

#include "core/api/decode_json.hpp"
#include "core/api/request.hpp"
#include "core/api/session_state.hpp"

namespace vokta::core::api::client {

// The credential as a request takes it: the mode and the secret, if any.
inline const Secret* secret_of(const Credential& credential) {
    return credential.secret ? &*credential.secret : nullptr;
}

// Sends with the credential of this moment, never forcing a signature; the
// answer's body.
inline ApiResult<std::string> send_as_session(ApiClient& client, std::string_view method, std::string_view path,
                                              std::string_view body, std::string_view language) {
    const Credential credential = current_credential(client);
    return send_request(client, method, path, body, credential.mode, secret_of(credential), false, language);
}

// The same for an answer whose body is never read: any success status will do.
inline ApiResult<void> send_unread(ApiClient& client, std::string_view method, std::string_view path,
                                   std::string_view language) {
    auto answer = send_as_session(client, method, path, {}, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return {};
}

// The same, with the success body decoded as T.
template <class T>
ApiResult<T> fetch_as_session(ApiClient& client, std::string_view method, std::string_view path, std::string_view body,
                              std::string_view language) {
    auto answer = send_as_session(client, method, path, body, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return decode_json<T>(*answer);
}

}  // namespace vokta::core::api::client
