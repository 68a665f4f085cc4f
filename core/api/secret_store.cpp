#include "core/api/secret_store.hpp"

#include <fmt/format.h>

#include <utility>

#include "common/log/log.hpp"
#include "core/api/log_target.hpp"

namespace vokta::core::api {
namespace {

namespace credentials = platform::credentials;


}  // namespace

CredentialSecretStore::CredentialSecretStore(std::string service, std::shared_ptr<credentials::CredentialStore> backend)
    : service_(std::move(service)), backend_(std::move(backend)) {}

std::optional<credentials::CredentialName> CredentialSecretStore::entry(std::string_view key) const {
    auto name = backend_->open(service_, key);
    if (!name) {
        VOKTA_LOG_WARN(kLogTarget, fmt::format("keyring entry {} unavailable: {}", key, name.error().text));
        return std::nullopt;
    }
    return std::move(*name);
}

std::optional<std::string> CredentialSecretStore::get(std::string_view key) {
    if (const auto name = entry(key)) {
        auto value = backend_->read(*name);
        if (value) {
            return std::move(*value);
        }
        if (value.error().kind == credentials::CredentialErrorKind::NoEntry) {
            return std::nullopt;
        }
        VOKTA_LOG_WARN(kLogTarget, fmt::format("keyring get {} failed: {}", key, value.error().text));
    }
    const std::lock_guard lock(fallback_mutex_);
    const auto found = fallback_.find(key);
    if (found == fallback_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CredentialSecretStore::set(std::string_view key, std::string_view value) {
    const auto name = entry(key);
    if (name) {
        if (backend_->write(*name, value)) {
            return true;
        }
        // Best effort: an older value left behind would come back as if current at the next start.
        (void)backend_->remove(*name);
    }
    const std::lock_guard lock(fallback_mutex_);
    fallback_.insert_or_assign(std::string(key), std::string(value));
    return false;
}

void CredentialSecretStore::remove(std::string_view key) {
    if (const auto name = entry(key)) {
        (void)backend_->remove(*name);
    }
    const std::lock_guard lock(fallback_mutex_);
    if (const auto found = fallback_.find(key); found != fallback_.end()) {
        fallback_.erase(found);
    }
}

}  // namespace vokta::core::api
