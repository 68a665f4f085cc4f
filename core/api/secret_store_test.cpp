// The failure table of the application's secret store, over a backend that fails on order.
#include "core/api/secret_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/log/testing.hpp"
#include "core/api/test_support.hpp"

namespace vokta::core::api {
namespace {

using platform::credentials::CredentialCall;

class SecretStoreTest : public ::testing::Test {
protected:
    // No log line may ever quote a stored value.
    void TearDown() override {
        for (const auto& event : log_.events()) {
            for (const std::string_view value : {kValue, kOlder}) {
                EXPECT_EQ(event.message.find(value), std::string::npos) << event.message;
                for (const auto& [key, text] : event.fields) {
                    EXPECT_EQ(text.find(value), std::string::npos) << key;
                }
            }
        }
    }

    static constexpr std::string_view kValue = "value-s3cr3t";
    static constexpr std::string_view kOlder = "older-s3cr3t";
    log::testing::CapturedLog log_;
    testing::FakeKeyring keyring_;
    std::unique_ptr<CredentialSecretStore> store_ = keyring_.store();
};

TEST_F(SecretStoreTest, AWorkingStoreHoldsTheValueAndLogsNothing) {
    store_->set("user", kValue);
    EXPECT_EQ(keyring_.stored("user"), kValue);
    EXPECT_EQ(store_->get("user"), kValue);
    EXPECT_EQ(keyring_.store()->get("user"), kValue) << "a new store object sees it too";
    store_->remove("user");
    EXPECT_EQ(keyring_.stored("user"), std::nullopt);
    EXPECT_EQ(store_->get("user"), std::nullopt);
    store_->remove("never-stored");
    EXPECT_TRUE(log_.events().empty()) << log::testing::describe(log_.events());
}

TEST_F(SecretStoreTest, AnUnreadableStoreWarnsAndFallsBackToTheMemoryCopy) {
    keyring_.fail(CredentialCall::Write, "the store refuses to work");
    store_->set("install_id", kValue);
    keyring_.fail(CredentialCall::Read, "no secret service available");
    EXPECT_EQ(store_->get("install_id"), kValue);
    const auto warning = log_.find("keyring get install_id failed: no secret service available");
    ASSERT_TRUE(warning) << log::testing::describe(log_.events());
    EXPECT_EQ(warning->level, log::Level::Warn);
    EXPECT_EQ(warning->target, "vokta_core::api::session");
    EXPECT_EQ(store_->get("anonymous"), std::nullopt);
}

TEST_F(SecretStoreTest, AFailedWriteKeepsTheValueInMemoryAndDeletesTheOlderCredential) {
    keyring_.preload("user", std::string(kOlder));
    keyring_.fail(CredentialCall::Write, "write refused");
    store_->set("user", kValue);
    EXPECT_EQ(keyring_.stored("user"), std::nullopt) << "the older session must not come back";
    EXPECT_TRUE(log_.events().empty()) << "a failed write is not logged";

    // Only a failing read reaches the memory copy; the store now says there is nothing.
    EXPECT_EQ(store_->get("user"), std::nullopt);
    keyring_.fail(CredentialCall::Read, "read refused");
    EXPECT_EQ(store_->get("user"), kValue);
    EXPECT_EQ(keyring_.store()->get("user"), std::nullopt) << "a restart finds nothing";
}

TEST_F(SecretStoreTest, AnOverLongValueGoesToTheFallbackAndTheStoreKeepsNothing) {
    keyring_.preload("anonymous", std::string(kOlder));
    const std::string too_long = std::string(kValue) + std::string(1281 - kValue.size(), 'x');
    store_->set("anonymous", too_long);
    EXPECT_EQ(keyring_.stored("anonymous"), std::nullopt);
    EXPECT_EQ(store_->get("anonymous"), std::nullopt) << "the store's answer wins over memory";
    keyring_.fail(CredentialCall::Read, "read refused");
    EXPECT_EQ(store_->get("anonymous"), too_long);

    // One unit less fits.
    keyring_.backend->fail(CredentialCall::Read, std::nullopt);
    store_->set("anonymous", too_long.substr(0, 1280));
    EXPECT_EQ(keyring_.stored("anonymous"), too_long.substr(0, 1280));
}

TEST_F(SecretStoreTest, AKeyBeyondTheNameLimitWarnsAndLivesInMemoryOnly) {
    const std::string key(514, 'k');
    store_->set(key, kValue);
    EXPECT_EQ(keyring_.backend->size(), 0u);
    EXPECT_EQ(store_->get(key), kValue);
    store_->remove(key);
    EXPECT_EQ(store_->get(key), std::nullopt);
    const auto warnings = log_.find_all("keyring entry " + key +
                                        " unavailable: user name of 514 bytes exceeds the limit of 513 bytes");
    EXPECT_EQ(warnings.size(), 4u) << log::testing::describe(log_.events());

    log_.clear();
    store_->set(std::string(513, 'k'), kValue);
    EXPECT_TRUE(log_.events().empty()) << "513 bytes still open";
}

TEST_F(SecretStoreTest, AFailingDeleteIsIgnoredAndTheMemoryCopyGoesAllTheSame) {
    keyring_.fail(CredentialCall::Write, "write refused");
    store_->set("user", kValue);
    keyring_.fail(CredentialCall::Remove, "delete refused");
    keyring_.fail(CredentialCall::Read, "read refused");
    store_->remove("user");
    EXPECT_EQ(store_->get("user"), std::nullopt);
    EXPECT_EQ(log_.find_containing("delete"), std::nullopt);
}

}  // namespace
}  // namespace vokta::core::api
