#pragma once
// Where the cloud client keeps what must outlive the process: a key/value store of texts backed
// by the OS credential store, with an in-memory fallback for values the store refuses. No
// operation reports a failure; each one is absorbed here.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials/credential_store.hpp"

namespace vokta::core::api {

// Usable from several threads at once.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> get(std::string_view key) = 0;
    // True when the value is stored for later runs, false when only this run holds it.
    virtual bool set(std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view key) = 0;
};

// One generic credential per key, named by the key and the service (the application id).
class CredentialSecretStore final : public SecretStore {
public:
    explicit CredentialSecretStore(
        std::string service,
        std::shared_ptr<platform::credentials::CredentialStore> backend = platform::credentials::os_credential_store());

    // The credential's name for the key; nothing (and a warning) when the names break the
    // store's limits.
    std::optional<platform::credentials::CredentialName> entry(std::string_view key) const;

    // The stored value. A value the store cannot read is looked up in the fallback; a missing
    // credential is absent, whatever the fallback holds.
    std::optional<std::string> get(std::string_view key) override;

    // Stores the value, or, when the store refuses it, keeps it in the fallback for this run and
    // removes the key's older credential so that a later start cannot bring it back (false).
    bool set(std::string_view key, std::string_view value) override;

    // Removes the credential and the fallback value; failures are ignored.
    void remove(std::string_view key) override;

private:
    std::string service_;
    std::shared_ptr<platform::credentials::CredentialStore> backend_;
    // Held for one map operation only, never while the backend is called; a leaf lock.
    std::mutex fallback_mutex_;
    std::map<std::string, std::string, std::less<>> fallback_;
};

}  // namespace vokta::core::api
