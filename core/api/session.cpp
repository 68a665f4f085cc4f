#include "core/api/session.hpp"

#include "common/log/log.hpp"
#include "core/api/log_target.hpp"
#include "platform/uuid.hpp"

namespace vokta::core::api::session {
namespace {

std::optional<Secret> load_secret(SecretStore& store, std::string_view key) {
    const auto text = store.get(key);
    return text ? parse_stored_secret(*text) : std::nullopt;
}

}  // namespace

StoredSecrets load_secrets(SecretStore& store, platform::RandomSource& random) {
    StoredSecrets loaded;
    loaded.anonymous = load_secret(store, kAnonymousKey);
    loaded.user = load_secret(store, kUserKey);
    if (auto install_id = store.get(kInstallIdKey); install_id && !install_id->empty()) {
        loaded.install_id = std::move(*install_id);
        return loaded;
    }
    auto fresh = platform::uuid_v4(random);
    if (!fresh) {
        // Without randomness there is no id worth keeping; the next start tries again.
        VOKTA_LOG_ERROR(kLogTarget, "install id could not be made", {"error", fresh.error().text});
        return loaded;
    }
    (void)store.set(kInstallIdKey, *fresh);
    loaded.install_id = std::move(*fresh);
    return loaded;
}

bool save_anonymous_secret(SecretStore& store, const Secret& secret) {
    return store.set(kAnonymousKey, stored_form(secret));
}

bool save_user_secret(SecretStore& store, const Secret& secret) { return store.set(kUserKey, stored_form(secret)); }

}  // namespace vokta::core::api::session
