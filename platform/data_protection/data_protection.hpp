#pragma once
// Per-user data protection: bytes sealed so that only the current user on this machine can open
// them again, for secrets that must sit in a plain file (DPAPI on Windows; on Linux AES-256-GCM
// under a key that lives in the user's credential store). A sealed blob is authenticated: any
// change to it, or a blob sealed under another key, fails to open instead of giving wrong bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/credentials/credential_store.hpp"
#include "platform/error.hpp"
#include "platform/random.hpp"

namespace vokta::platform::data_protection {

using Bytes = std::vector<std::uint8_t>;

// Usable from several threads at once. Errors carry a text that names the failure, never the
// bytes or the key.
class DataProtection {
public:
    virtual ~DataProtection() = default;

    // Seals the bytes; the result differs on every call, also for the same input.
    virtual Result<Bytes> protect(std::span<const std::uint8_t> clear) = 0;

    // Opens what protect() sealed for this user; fails on anything else.
    virtual Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) = 0;
};

// The protection of the current user. The key is made on the first protect() from `random` and
// kept in `store` under the service name given; unprotect() never makes one.
std::shared_ptr<DataProtection> user_data_protection(std::shared_ptr<credentials::CredentialStore> store,
                                                     RandomSource& random, std::string service);

}  // namespace vokta::platform::data_protection
