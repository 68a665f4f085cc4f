#pragma once
// Test support: the application's secret store over an in-memory credential backend that
// outlives it, so one test can "restart" the program and find what the last run stored.
#include <memory>
#include <string>
#include <string_view>

#include "core/api/secret_store.hpp"
#include "platform/credentials/fake_credential_store.hpp"

namespace vokta::core::api::testing {

inline constexpr std::string_view kService = "com.merzo.vokta";

struct FakeKeyring {
    std::shared_ptr<platform::credentials::FakeCredentialStore> backend =
        std::make_shared<platform::credentials::FakeCredentialStore>();

    [[nodiscard]] std::unique_ptr<CredentialSecretStore> store() const {
        return std::make_unique<CredentialSecretStore>(std::string(kService), backend);
    }
    [[nodiscard]] platform::credentials::CredentialName name(std::string_view key) const {
        return backend->open(kService, key).value();
    }
    [[nodiscard]] std::optional<std::string> stored(std::string_view key) const { return backend->stored(name(key)); }
    void preload(std::string_view key, std::string value) const { backend->preload(name(key), std::move(value)); }
    void fail(platform::credentials::CredentialCall call, std::string text) const {
        backend->fail(call, platform::credentials::CredentialError{
                                platform::credentials::CredentialErrorKind::Unavailable, std::move(text)});
    }
};

}  // namespace vokta::core::api::testing
