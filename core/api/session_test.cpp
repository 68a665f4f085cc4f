// Loading and saving the three stored values across simulated restarts.
#include "core/api/session.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "common/uuid.hpp"
#include "core/api/test_support.hpp"
#include "platform/fault_injection.hpp"
#include "testing/fake_random.hpp"

namespace vokta::core::api {
namespace {

using platform::credentials::CredentialCall;

TEST(LoadSecrets, FirstStartMakesAndStoresAVersion4InstallIdThatTheNextStartReads) {
    const testing::FakeKeyring keyring;
    log::testing::CapturedLog log;
    const auto first = session::load_secrets(*keyring.store());
    EXPECT_EQ(first.anonymous, std::nullopt);
    EXPECT_EQ(first.user, std::nullopt);
    ASSERT_EQ(first.install_id.size(), 36u);
    EXPECT_EQ(first.install_id[14], '4') << first.install_id;
    EXPECT_TRUE(common::is_uuid_v4(first.install_id)) << first.install_id;
    EXPECT_EQ(first.install_id, common::format_uuid(common::parse_uuid(first.install_id).value())) << "lower case";
    EXPECT_EQ(keyring.stored("install_id"), first.install_id);
    EXPECT_EQ(keyring.stored("anonymous"), std::nullopt);

    EXPECT_EQ(session::load_secrets(*keyring.store()).install_id, first.install_id);
    EXPECT_TRUE(log.events().empty()) << log::testing::describe(log.events());
}

TEST(LoadSecrets, UsesAnyNonEmptyInstallIdAndReplacesAnEmptyOne) {
    const testing::FakeKeyring keyring;
    keyring.preload("install_id", "not a uuid");
    EXPECT_EQ(session::load_secrets(*keyring.store()).install_id, "not a uuid");

    keyring.preload("install_id", "");
    vokta::testing::SequenceRandom random({0xAB});
    const auto loaded = session::load_secrets(*keyring.store(), random);
    EXPECT_EQ(loaded.install_id, "abababab-abab-4bab-abab-abababababab");
    EXPECT_EQ(keyring.stored("install_id"), loaded.install_id);
}

TEST(LoadSecrets, ASessionThatDoesNotDecodeIsAbsentAndItsCredentialStays) {
    const testing::FakeKeyring keyring;
    const Secret user{"tok", "sig", "session-1", std::nullopt};
    keyring.preload("anonymous", R"({"token":"t"})");
    session::save_user_secret(*keyring.store(), user);
    auto loaded = session::load_secrets(*keyring.store());
    EXPECT_EQ(loaded.anonymous, std::nullopt);
    EXPECT_EQ(loaded.user, user);
    EXPECT_EQ(keyring.stored("anonymous"), R"({"token":"t"})");

    keyring.preload("anonymous", "not json");
    EXPECT_EQ(session::load_secrets(*keyring.store()).anonymous, std::nullopt);
    const Secret anonymous{"a", "b", std::nullopt, "2031-02-03T04:05:06Z"};
    session::save_anonymous_secret(*keyring.store(), anonymous);
    EXPECT_EQ(keyring.stored("anonymous"),
              R"({"token":"a","signing_secret":"b","sub_id":null,"expires_at":"2031-02-03T04:05:06Z"})");
    EXPECT_EQ(session::load_secrets(*keyring.store()).anonymous, anonymous);
}

TEST(LoadSecrets, AnUnavailableStoreWarnsThreeTimesInOrderAndEveryStartGetsANewId) {
    const testing::FakeKeyring keyring;
    keyring.fail(CredentialCall::Read, "secret service not reachable");
    keyring.fail(CredentialCall::Write, "secret service not reachable");
    log::testing::CapturedLog log;
    const auto store = keyring.store();
    const auto first = session::load_secrets(*store);

    std::vector<std::string> messages;
    for (const auto& event : log.events()) {
        EXPECT_EQ(event.level, log::Level::Warn);
        messages.push_back(event.message);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "keyring get anonymous failed: secret service not reachable",
                            "keyring get user failed: secret service not reachable",
                            "keyring get install_id failed: secret service not reachable",
                        }));
    EXPECT_TRUE(common::is_uuid_v4(first.install_id));
    EXPECT_EQ(keyring.backend->size(), 0u);
    EXPECT_EQ(store->get("install_id"), first.install_id) << "kept in memory for this run";

    const auto second = session::load_secrets(*keyring.store());
    EXPECT_TRUE(common::is_uuid_v4(second.install_id));
    EXPECT_NE(second.install_id, first.install_id);
}

TEST(LoadSecrets, WithoutRandomnessLeavesTheInstallIdEmptyAndStoresNothing) {
    const testing::FakeKeyring keyring;
    log::testing::CapturedLog log;
    const platform::ScopedFault no_random(platform::FaultOp::RandomFill, EIO);
    const auto loaded = session::load_secrets(*keyring.store());
    EXPECT_EQ(loaded.install_id, "");
    EXPECT_EQ(keyring.stored("install_id"), std::nullopt);
    const auto error = log.find("install id could not be made");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->level, log::Level::Error);
}

TEST(SaveSecrets, AStoreThatRefusesTheNewSessionLeavesNoOlderOneBehind) {
    const testing::FakeKeyring keyring;
    session::save_user_secret(*keyring.store(), Secret{"old", "old-sig", {}, {}});
    keyring.fail(CredentialCall::Write, "refused");
    const auto store = keyring.store();
    session::save_user_secret(*store, Secret{"new", "new-sig", {}, {}});
    keyring.backend->fail(CredentialCall::Write, std::nullopt);
    EXPECT_EQ(session::load_secrets(*keyring.store()).user, std::nullopt);
}

}  // namespace
}  // namespace vokta::core::api
