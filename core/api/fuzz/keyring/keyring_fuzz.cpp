// Puts arbitrary bytes into the keyring under the cloud client's three entries (the anonymous
// and the user session's stored forms and the install id), as another program or an older
// version may have left them, and starts the client's reading of them. Checks what the client
// relies on: a session is read exactly when the bytes are text the stored form's reader takes,
// a session read is saved in a form that reads back as the same session (or, refused by the
// store, is not brought back), and the install id is the stored text or a fresh version 4 id
// that is then stored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "common/uuid.hpp"
#include "core/api/secret.hpp"
#include "core/api/secret_store.hpp"
#include "core/api/session.hpp"
#include "platform/credentials/credential_store.hpp"
#include "platform/random.hpp"

namespace {

namespace api = vokta::core::api;
namespace credentials = vokta::platform::credentials;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "keyring fuzz: %s\n", what);
        std::abort();
    }
}

// The fuzzing build has no test doubles: a bare in-memory keyring, which can also be given bytes
// the store's own checks would refuse to write.
class MemoryKeyring final : public credentials::CredentialStore {
public:
    void plant(std::string_view service, std::string_view user, std::string_view bytes) {
        const auto name = open(service, user);
        require(name.has_value(), "an entry name of the client is refused");
        const std::lock_guard lock(mutex_);
        values_[name->target()] = std::string(bytes);
    }

    std::optional<std::string> held(std::string_view service, std::string_view user) {
        const auto name = open(service, user);
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(name->target());
        return found == values_.end() ? std::nullopt : std::optional(found->second);
    }

protected:
    credentials::CredentialResult<std::string> read_secret(const credentials::CredentialName& name) override {
        const std::lock_guard lock(mutex_);
        const auto found = values_.find(name.target());
        if (found == values_.end()) {
            return std::unexpected(credentials::CredentialError{credentials::CredentialErrorKind::NoEntry, "none"});
        }
        return found->second;
    }
    credentials::CredentialResult<void> write_secret(const credentials::CredentialName& name,
                                                     std::string_view secret) override {
        const std::lock_guard lock(mutex_);
        values_[name.target()] = std::string(secret);
        return {};
    }
    credentials::CredentialResult<void> remove_secret(const credentials::CredentialName& name) override {
        const std::lock_guard lock(mutex_);
        if (values_.erase(name.target()) == 0) {
            return std::unexpected(credentials::CredentialError{credentials::CredentialErrorKind::NoEntry, "none"});
        }
        return {};
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

constexpr std::string_view kService = "com.merzo.vokta";

// A session the client read is saved and read again by a later start.
void check_saved(const api::Secret& secret) {
    const std::string form = api::stored_form(secret);
    require(vokta::common::is_valid_utf8(form), "a stored form that is no text");
    require(api::parse_stored_secret(form) == secret, "a stored form reads back as another session");

    auto keyring = std::make_shared<MemoryKeyring>();
    api::CredentialSecretStore store(std::string(kService), keyring);
    const bool kept = api::session::save_user_secret(store, secret);
    api::CredentialSecretStore later(std::string(kService), keyring);
    const auto again = api::session::load_secrets(later).user;
    require(kept ? again == secret : !again.has_value(), "a saved session reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto keyring = std::make_shared<MemoryKeyring>();
    for (const auto key : {api::session::kAnonymousKey, api::session::kUserKey, api::session::kInstallIdKey}) {
        keyring->plant(kService, key, bytes);
    }
    api::CredentialSecretStore store(std::string(kService), keyring);
    const api::StoredSecrets loaded = api::session::load_secrets(store);

    const bool text = vokta::common::is_valid_utf8(bytes);
    const std::optional<api::Secret> expected = text ? api::parse_stored_secret(bytes) : std::nullopt;
    require(loaded.anonymous == expected && loaded.user == expected, "a session read other than its stored form says");
    if (text && !bytes.empty()) {
        require(loaded.install_id == bytes, "a stored install id is not kept");
    } else {
        require(vokta::common::is_uuid_v4(loaded.install_id), "no fresh install id in place of an unusable one");
        require(keyring->held(kService, api::session::kInstallIdKey) == loaded.install_id,
                "a fresh install id is not stored");
    }
    if (expected) check_saved(*expected);
    return 0;
}
