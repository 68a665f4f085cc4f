#pragma once
// The three values the cloud client keeps across runs: the anonymous session, the signed-in
// user's session and the install id, read once when the client is built and saved by the
// session operations.
#include <optional>
#include <string>
#include <string_view>

#include "core/api/secret.hpp"
#include "core/api/secret_store.hpp"
#include "platform/random.hpp"

namespace vokta::core::api {

struct StoredSecrets {
    std::string install_id;
    std::optional<Secret> anonymous;
    std::optional<Secret> user;
};

namespace session {

inline constexpr std::string_view kAnonymousKey = "anonymous";
inline constexpr std::string_view kUserKey = "user";
inline constexpr std::string_view kInstallIdKey = "install_id";

// Reads "anonymous", "user" and "install_id" in this order. A session that does not decode is
// absent (its credential stays as it is); an absent or empty install id is replaced by a new
// version-4 UUID, which is stored.
StoredSecrets load_secrets(SecretStore& store, platform::RandomSource& random = platform::system_random());

// True when the session is stored for later runs (SecretStore::set).
bool save_anonymous_secret(SecretStore& store, const Secret& secret);
bool save_user_secret(SecretStore& store, const Secret& secret);

}  // namespace session
}  // namespace vokta::core::api
