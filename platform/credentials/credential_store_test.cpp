// The limits every backend shares, shown through the in-memory backend.
#include "platform/credentials/credential_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/credentials/fake_credential_store.hpp"

namespace vokta::platform::credentials {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

struct NameCase {
    const char* label;
    std::string service;
    std::string user;
    bool opens;
};

TEST(CredentialName, IsRefusedOnlyBeyondTheLimits) {
    const std::vector<NameCase> cases = {
        {"the fixed keys", "com.merzo.vokta", "install_id", true},
        {"user name of 513 bytes", "com.merzo.vokta", std::string(513, 'k'), true},
        {"user name of 514 bytes", "com.merzo.vokta", std::string(514, 'k'), false},
        {"target name of 32767 bytes", std::string(32767 - 2, 's'), "k", true},
        {"target name of 32768 bytes", std::string(32768 - 2, 's'), "k", false},
        {"empty names", "", "", true},
    };
    FakeCredentialStore store;
    for (const auto& c : cases) {
        const auto name = store.open(c.service, c.user);
        EXPECT_EQ(name.has_value(), c.opens) << c.label;
        if (!name) {
            EXPECT_EQ(name.error().kind, CredentialErrorKind::NameTooLong) << c.label;
            EXPECT_NE(name.error().text.find("exceeds the limit"), std::string::npos);
        }
    }
    const auto name = store.open("com.merzo.vokta", "install_id");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->target(), "install_id.com.merzo.vokta");
    EXPECT_EQ(name->user(), "install_id");
    EXPECT_EQ(name->service(), "com.merzo.vokta");
}

struct SecretCase {
    const char* label;
    std::string secret;
    std::optional<CredentialErrorKind> refused;
};

TEST(CredentialSecret, IsMeasuredInUtf16CodeUnits) {
    const std::vector<SecretCase> cases = {
        {"1,280 ASCII characters", std::string(1280, 'a'), std::nullopt},
        {"1,281 ASCII characters", std::string(1281, 'a'), CredentialErrorKind::SecretTooLong},
        {"1,280 two-byte characters (2,560 UTF-8 bytes)", repeated("\xC3\xA9", 1280), std::nullopt},
        {"1,281 two-byte characters", repeated("\xC3\xA9", 1281), CredentialErrorKind::SecretTooLong},
        {"640 characters outside the BMP (two units each)", repeated("\xF0\x9F\x98\x80", 640), std::nullopt},
        {"641 characters outside the BMP", repeated("\xF0\x9F\x98\x80", 641), CredentialErrorKind::SecretTooLong},
        {"empty", "", std::nullopt},
        {"not UTF-8", "ab\xFF", CredentialErrorKind::SecretNotText},
    };
    for (const auto& c : cases) {
        FakeCredentialStore store;
        int backend_writes = 0;
        store.on_call([&](CredentialCall call, const CredentialName&) {
            backend_writes += call == CredentialCall::Write ? 1 : 0;
        });
        const auto name = store.open("svc", "key").value();
        const auto written = store.write(name, c.secret);
        if (c.refused) {
            ASSERT_FALSE(written) << c.label;
            EXPECT_EQ(written.error().kind, *c.refused) << c.label;
            EXPECT_EQ(backend_writes, 0) << c.label << ": the backend must not see it";
            EXPECT_FALSE(store.stored(name)) << c.label;
        } else {
            EXPECT_TRUE(written) << c.label;
            EXPECT_EQ(store.read(name), c.secret) << c.label;
        }
    }
}

TEST(CredentialStore, ReportsMissingEntriesAndUnreadableSecrets) {
    FakeCredentialStore store;
    const auto name = store.open("svc", "key").value();

    const auto missing = store.read(name);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, CredentialErrorKind::NoEntry);
    const auto not_removed = store.remove(name);
    ASSERT_FALSE(not_removed);
    EXPECT_EQ(not_removed.error().kind, CredentialErrorKind::NoEntry);

    store.preload(name, "half a character \xE2\x82");
    const auto unreadable = store.read(name);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind, CredentialErrorKind::SecretNotText);
    EXPECT_EQ(unreadable.error().text.find("half"), std::string::npos) << "no secret in texts";

    EXPECT_TRUE(store.remove(name));
    EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace vokta::platform::credentials
