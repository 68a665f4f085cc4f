#include "platform/credentials/fake_credential_store.hpp"

#include <utility>

namespace vokta::platform::credentials {

void FakeCredentialStore::preload(const CredentialName& name, std::string value) {
    const std::lock_guard lock(mutex_);
    values_.insert_or_assign(name.target(), std::move(value));
}

std::optional<std::string> FakeCredentialStore::stored(const CredentialName& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(name.target());
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::size_t FakeCredentialStore::size() const {
    const std::lock_guard lock(mutex_);
    return values_.size();
}

void FakeCredentialStore::fail(CredentialCall call, std::optional<CredentialError> error) {
    const std::lock_guard lock(mutex_);
    switch (call) {
        case CredentialCall::Read: read_failure_ = std::move(error); break;
        case CredentialCall::Write: write_failure_ = std::move(error); break;
        case CredentialCall::Remove: remove_failure_ = std::move(error); break;
    }
}

void FakeCredentialStore::on_call(std::function<void(CredentialCall, const CredentialName&)> hook) {
    const std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::optional<CredentialError> FakeCredentialStore::begin(CredentialCall call, const CredentialName& name) {
    std::function<void(CredentialCall, const CredentialName&)> hook;
    {
        const std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) {
        hook(call, name);
    }
    const std::lock_guard lock(mutex_);
    switch (call) {
        case CredentialCall::Read: return read_failure_;
        case CredentialCall::Write: return write_failure_;
        case CredentialCall::Remove: return remove_failure_;
    }
    return std::nullopt;
}

CredentialResult<std::string> FakeCredentialStore::read_secret(const CredentialName& name) {
    if (auto failure = begin(CredentialCall::Read, name)) {
        return std::unexpected(std::move(*failure));
    }
    if (auto value = stored(name)) {
        return std::move(*value);
    }
    return std::unexpected(CredentialError{CredentialErrorKind::NoEntry, "no such credential"});
}

CredentialResult<void> FakeCredentialStore::write_secret(const CredentialName& name, std::string_view secret) {
    if (auto failure = begin(CredentialCall::Write, name)) {
        return std::unexpected(std::move(*failure));
    }
    preload(name, std::string(secret));
    return {};
}

CredentialResult<void> FakeCredentialStore::remove_secret(const CredentialName& name) {
    if (auto failure = begin(CredentialCall::Remove, name)) {
        return std::unexpected(std::move(*failure));
    }
    const std::lock_guard lock(mutex_);
    if (values_.erase(name.target()) == 0) {
        return std::unexpected(CredentialError{CredentialErrorKind::NoEntry, "no such credential"});
    }
    return {};
}

}  // namespace vokta::platform::credentials
