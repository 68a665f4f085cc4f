#pragma once
// An in-memory credential store for tests, keyed by target name, with failures to order: every
// read, write or removal can be made to fail with a chosen error, and a hook sees each call
// before it runs.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/credentials/credential_store.hpp"

namespace vokta::platform::credentials {

enum class CredentialCall : std::uint8_t { Read, Write, Remove };

class FakeCredentialStore final : public CredentialStore {
public:
    // Puts a value in place without the checks of write(), as another program might have.
    void preload(const CredentialName& name, std::string value);
    // The value held under the name's target, if any.
    [[nodiscard]] std::optional<std::string> stored(const CredentialName& name) const;
    [[nodiscard]] std::size_t size() const;

    // From now on every call of this kind fails with `error` (nothing: works again).
    void fail(CredentialCall call, std::optional<CredentialError> error);

    // Runs at the start of every call, with no lock of the fake held.
    void on_call(std::function<void(CredentialCall, const CredentialName&)> hook);

protected:
    CredentialResult<std::string> read_secret(const CredentialName& name) override;
    CredentialResult<void> write_secret(const CredentialName& name, std::string_view secret) override;
    CredentialResult<void> remove_secret(const CredentialName& name) override;

private:
    std::optional<CredentialError> begin(CredentialCall call, const CredentialName& name);

    // The one lock of the fake; the hook is copied out and run without it.
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> values_;
    std::optional<CredentialError> read_failure_;
    std::optional<CredentialError> write_failure_;
    std::optional<CredentialError> remove_failure_;
    std::function<void(CredentialCall, const CredentialName&)> hook_;
};

}  // namespace vokta::platform::credentials
