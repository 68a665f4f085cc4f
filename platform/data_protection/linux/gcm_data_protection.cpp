// Linux data protection: AES-256-GCM with a fresh 96-bit nonce per blob, under one 256-bit key
// drawn from the system random source and kept (Base64) in the user's Secret Service entry.
// Blob: version byte 1, the 12-byte nonce, the cipher text, the 16-byte tag; the version byte is
// authenticated with the rest.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/base64.hpp"
#include "platform/data_protection/data_protection.hpp"

namespace vokta::platform::data_protection {
namespace {

constexpr std::uint8_t kBlobVersion = 1;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kOverhead = 1 + kNonceBytes + kTagBytes;
constexpr std::string_view kKeyUser = "data-protection-key";

using Key = std::array<std::uint8_t, kKeyBytes>;

Error failure(std::string text) { return Error{0, std::move(text)}; }

struct CipherContext {
    CipherContext() : ctx(EVP_CIPHER_CTX_new()) {}
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* ctx;
};

int as_int(std::size_t size) { return static_cast<int>(size); }

class GcmDataProtection final : public DataProtection {
public:
    GcmDataProtection(std::shared_ptr<credentials::CredentialStore> store, RandomSource& random, std::string service)
        : store_(std::move(store)), random_(random), service_(std::move(service)) {}

    ~GcmDataProtection() override {
        if (key_) {
            OPENSSL_cleanse(key_->data(), key_->size());
        }
    }

    GcmDataProtection(const GcmDataProtection&) = delete;
    GcmDataProtection& operator=(const GcmDataProtection&) = delete;

    Result<Bytes> protect(std::span<const std::uint8_t> clear) override {
        if (clear.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - kOverhead) {
            return std::unexpected(failure("data protection: input too large"));
        }
        auto key = key_for(true);
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        Bytes out(clear.size() + kOverhead);
        out[0] = kBlobVersion;
        const std::span<std::uint8_t> nonce(out.data() + 1, kNonceBytes);
        if (auto drawn = random_.fill(nonce); !drawn) {
            return std::unexpected(failure("data protection: random source failed: " + drawn.error().text));
        }
        CipherContext c;
        int written = 0;
        int last = 0;
        std::uint8_t* cipher = out.data() + 1 + kNonceBytes;
        std::uint8_t* tag = cipher + clear.size();
        const bool ok = c.ctx != nullptr &&
                        EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceBytes), nullptr) == 1 &&
                        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key->data(), nonce.data()) == 1 &&
                        EVP_EncryptUpdate(c.ctx, nullptr, &written, out.data(), 1) == 1 &&
                        EVP_EncryptUpdate(c.ctx, cipher, &written, clear.data(), as_int(clear.size())) == 1 &&
                        EVP_EncryptFinal_ex(c.ctx, cipher + written, &last) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, as_int(kTagBytes), tag) == 1;
        if (!ok) {
            return std::unexpected(failure("data protection: encryption failed"));
        }
        return out;
    }

    Result<Bytes> unprotect(std::span<const std::uint8_t> sealed) override {
        if (sealed.size() < kOverhead || sealed[0] != kBlobVersion ||
            sealed.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            return std::unexpected(failure("data protection: not a protected blob"));
        }
        auto key = key_for(false);
        if (!key) {
            return std::unexpected(std::move(key.error()));
        }
        const std::uint8_t* nonce = sealed.data() + 1;
        const std::uint8_t* cipher = nonce + kNonceBytes;
        const std::size_t cipher_size = sealed.size() - kOverhead;
        std::array<std::uint8_t, kTagBytes> tag{};
        std::memcpy(tag.data(), cipher + cipher_size, kTagBytes);
        Bytes out(cipher_size);
        CipherContext c;
        int written = 0;
        int last = 0;
        const bool ok = c.ctx != nullptr &&
                        EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceBytes), nullptr) == 1 &&
                        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key->data(), nonce) == 1 &&
                        EVP_DecryptUpdate(c.ctx, nullptr, &written, sealed.data(), 1) == 1 &&
                        EVP_DecryptUpdate(c.ctx, out.data(), &written, cipher, as_int(cipher_size)) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, as_int(kTagBytes), tag.data()) == 1 &&
                        EVP_DecryptFinal_ex(c.ctx, out.data() + written, &last) == 1;
        if (!ok) {
            OPENSSL_cleanse(out.data(), out.size());
            return std::unexpected(failure("data protection: the blob does not open under this user's key"));
        }
        return out;
    }

private:
    static std::optional<Key> decode_key(std::string_view text) {
        auto bytes = common::base64_decode(text);
        if (!bytes || bytes->size() != kKeyBytes) {
            return std::nullopt;
        }
        Key key{};
        std::memcpy(key.data(), bytes->data(), kKeyBytes);
        OPENSSL_cleanse(bytes->data(), bytes->size());
        return key;
    }

    // The key, read once and then kept; with `create`, a missing or unreadable stored key is
    // replaced by a new one (what was sealed under a damaged key cannot be opened anyway).
    Result<Key> key_for(bool create) {
        const std::lock_guard lock(mutex_);
        if (key_) {
            return *key_;
        }
        auto name = store_->open(service_, kKeyUser);
        if (!name) {
            return std::unexpected(failure("data protection key: " + name.error().text));
        }
        auto stored = store_->read(*name);
        if (stored) {
            key_ = decode_key(*stored);
            OPENSSL_cleanse(stored->data(), stored->size());
            if (key_) {
                return *key_;
            }
        } else if (stored.error().kind != credentials::CredentialErrorKind::NoEntry &&
                   stored.error().kind != credentials::CredentialErrorKind::SecretNotText) {
            return std::unexpected(failure("data protection key: " + stored.error().text));
        }
        if (!create) {
            return std::unexpected(failure("data protection key: no usable key is stored"));
        }
        Key fresh{};
        if (auto drawn = random_.fill(fresh); !drawn) {
            return std::unexpected(failure("data protection key: random source failed: " + drawn.error().text));
        }
        std::string text = common::base64_encode(std::span<const std::uint8_t>(fresh));
        OPENSSL_cleanse(fresh.data(), fresh.size());
        auto saved = store_->write(*name, text);
        OPENSSL_cleanse(text.data(), text.size());
        if (!saved) {
            return std::unexpected(failure("data protection key: " + saved.error().text));
        }
        // Read back what the store holds, so that a key another process stored at the same
        // moment wins for both.
        auto again = store_->read(*name);
        if (!again) {
            return std::unexpected(failure("data protection key: " + again.error().text));
        }
        key_ = decode_key(*again);
        OPENSSL_cleanse(again->data(), again->size());
        if (!key_) {
            return std::unexpected(failure("data protection key: the stored key is damaged"));
        }
        return *key_;
    }

    std::shared_ptr<credentials::CredentialStore> store_;
    RandomSource& random_;
    const std::string service_;
    std::mutex mutex_;  // guards key_ and the key's first read or creation
    std::optional<Key> key_;
};

}  // namespace

std::shared_ptr<DataProtection> user_data_protection(std::shared_ptr<credentials::CredentialStore> store,
                                                     RandomSource& random, std::string service) {
    return std::make_shared<GcmDataProtection>(std::move(store), random, std::move(service));
}

}  // namespace vokta::platform::data_protection
