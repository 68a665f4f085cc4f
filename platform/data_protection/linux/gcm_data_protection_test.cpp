// Sealing and opening under the user's key, the key's life in the credential store, and the
// blobs that must not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/credentials/fake_credential_store.hpp"
#include "platform/data_protection/data_protection.hpp"

namespace vokta::platform::data_protection {
namespace {

using credentials::CredentialCall;
using credentials::CredentialError;
using credentials::CredentialErrorKind;
using credentials::FakeCredentialStore;

constexpr const char* kService = "com.merzo.vokta";

class FailingRandom final : public RandomSource {
public:
    Result<void> fill(std::span<std::uint8_t>) override {
        return std::unexpected(Error{5, "Input/output error (os error 5)"});
    }
};

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct Fixture {
    std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
    std::shared_ptr<DataProtection> protection = user_data_protection(store, system_random(), kService);

    std::optional<std::string> stored_key() const {
        return store->stored(*store->open(kService, "data-protection-key"));
    }
};

TEST(DataProtection, OpensWhatItSealedAndNeverShowsTheClearBytes) {
    const std::vector<Bytes> inputs = {
        {},
        {0x00},
        bytes_of("pairing-secret-0123456789abcdef"),
        Bytes(5000, 0xA5),
    };
    Fixture f;
    for (const auto& input : inputs) {
        const auto sealed = f.protection->protect(input);
        ASSERT_TRUE(sealed) << sealed.error().text;
        EXPECT_EQ(sealed->size(), input.size() + 29);
        if (input.size() > 4) {
            EXPECT_EQ(std::search(sealed->begin(), sealed->end(), input.begin(), input.end()), sealed->end());
        }
        const auto opened = f.protection->unprotect(*sealed);
        ASSERT_TRUE(opened) << opened.error().text;
        EXPECT_EQ(*opened, input);
    }
}

TEST(DataProtection, SealsTheSameBytesDifferentlyEachTime) {
    Fixture f;
    const auto first = f.protection->protect(bytes_of("same"));
    const auto second = f.protection->protect(bytes_of("same"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The nonces (bytes 1 to 12) differ, not only the cipher text.
    EXPECT_FALSE(std::equal(first->begin() + 1, first->begin() + 13, second->begin() + 1));
}

TEST(DataProtection, RefusesEveryChangedByteAndEveryCutOrForeignBlob) {
    Fixture f;
    const auto sealed = f.protection->protect(bytes_of("secret"));
    ASSERT_TRUE(sealed);
    for (std::size_t at = 0; at < sealed->size(); ++at) {
        Bytes changed = *sealed;
        changed[at] ^= 0x01;
        EXPECT_FALSE(f.protection->unprotect(changed)) << "byte " << at;
    }
    for (std::size_t size = 0; size < sealed->size(); ++size) {
        EXPECT_FALSE(f.protection->unprotect(std::span(sealed->data(), size))) << "cut to " << size;
    }
    Fixture other;
    ASSERT_TRUE(other.protection->protect(bytes_of("x")));
    EXPECT_FALSE(other.protection->unprotect(*sealed));
}

TEST(DataProtection, KeepsOneKeyInTheStoreThatOutlivesTheObject) {
    Fixture f;
    EXPECT_FALSE(f.stored_key());
    const auto sealed = f.protection->protect(bytes_of("kept"));
    ASSERT_TRUE(sealed);
    const auto key = f.stored_key();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 44U);  // 32 bytes in Base64
    ASSERT_TRUE(f.protection->protect(bytes_of("again")));
    EXPECT_EQ(f.stored_key(), key);

    const auto later = user_data_protection(f.store, system_random(), kService);
    const auto opened = later->unprotect(*sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, bytes_of("kept"));
}

TEST(DataProtection, OpeningWithoutAKeyFailsAndMakesNone) {
    Fixture f;
    Fixture sealer;
    const auto sealed = sealer.protection->protect(bytes_of("x"));
    ASSERT_TRUE(sealed);
    EXPECT_FALSE(f.protection->unprotect(*sealed));
    EXPECT_FALSE(f.stored_key());
}

TEST(DataProtection, ReplacesADamagedStoredKeyWhenSealing) {
    Fixture f;
    f.store->preload(*f.store->open(kService, "data-protection-key"), "not base64 at all");
    const auto sealed = f.protection->protect(bytes_of("x"));
    ASSERT_TRUE(sealed) << sealed.error().text;
    EXPECT_NE(f.stored_key(), "not base64 at all");
    EXPECT_TRUE(user_data_protection(f.store, system_random(), kService)->unprotect(*sealed));
}

TEST(DataProtection, ReportsAStoreOrRandomFailureWithoutSealing) {
    {
        Fixture f;
        f.store->fail(CredentialCall::Write, CredentialError{CredentialErrorKind::Unavailable, "the store is locked"});
        const auto sealed = f.protection->protect(bytes_of("x"));
        ASSERT_FALSE(sealed);
        EXPECT_NE(sealed.error().text.find("the store is locked"), std::string::npos);
    }
    {
        Fixture f;
        f.store->fail(CredentialCall::Read, CredentialError{CredentialErrorKind::Unavailable, "no session bus"});
        EXPECT_FALSE(f.protection->protect(bytes_of("x")));
        EXPECT_FALSE(f.stored_key());
    }
    {
        FailingRandom random;
        auto store = std::make_shared<FakeCredentialStore>();
        const auto sealed = user_data_protection(store, random, kService)->protect(bytes_of("x"));
        ASSERT_FALSE(sealed);
        EXPECT_NE(sealed.error().text.find("random source failed"), std::string::npos);
        EXPECT_EQ(store->size(), 0U);
    }
}

TEST(DataProtection, ThreadsSealingAtOnceShareOneKey) {
    Fixture f;
    std::vector<Bytes> sealed(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < sealed.size(); ++i) {
            threads.emplace_back([&, i] {
                auto blob = f.protection->protect(bytes_of("parallel"));
                if (blob) {
                    sealed[i] = std::move(*blob);
                }
            });
        }
    }
    const auto later = user_data_protection(f.store, system_random(), kService);
    for (const auto& blob : sealed) {
        EXPECT_TRUE(later->unprotect(blob));
    }
}

}  // namespace
}  // namespace vokta::platform::data_protection
