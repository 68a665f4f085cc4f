#include "core/api/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

#include "common/uuid.hpp"
#include "core/api/session.hpp"
#include "core/api/test_support.hpp"

namespace vokta::core::api {
namespace {

using platform::credentials::CredentialCall;

TEST(ApiClient, StartsWithTheLoadedSecretsTheDefaultTemplatesAndItsConfiguration) {
    const testing::FakeKeyring keyring;
    const Secret anonymous{"anon-token", "anon-sig", "anon-1", std::nullopt};
    const Secret user{"user-token", "user-sig", "session-9", "2030-01-01T00:00:00Z"};
    session::save_anonymous_secret(*keyring.store(), anonymous);
    session::save_user_secret(*keyring.store(), user);
    keyring.preload("install_id", "install-1");

    ApiConfig config;
    config.base_url = "https://staging.example.test";
    config.dist_area = -7;
    const auto client = ApiClient::create(config, keyring.store());

    const ApiClientState state = client->with_state([](const ApiClientState& s) { return s; });
    EXPECT_EQ(state.install_id, "install-1");
    EXPECT_EQ(state.anonymous, anonymous);
    EXPECT_EQ(state.user, user);
    EXPECT_EQ(state.config.dist_area, -7);
    EXPECT_EQ(state.config.app_version, "0.10.3100");
    EXPECT_EQ(state.signature_templates, default_signature_templates());
    ASSERT_EQ(state.signature_templates.size(), 10u);
    EXPECT_EQ(state.signature_templates.front(), "/profiles/{profileId}/runtime-token");
    EXPECT_EQ(state.signature_templates.back(), "/feedback/logs");
    EXPECT_EQ(client::base_url(*client), "https://staging.example.test");
    EXPECT_EQ(client->agent().settings().user_agent, "Vokta/0.10.3100");
}

// A keyring that has not answered yet (locked, waiting for its password) keeps no caller from
// having the client; whoever reads the client's state waits for the secrets, and then has them.
TEST(ApiClient, ReadingTheSecretsLaterGivesTheClientAtOnceAndItsStateOnceRead) {
    const testing::FakeKeyring keyring;
    const Secret anonymous{"anon-token", "anon-sig", "anon-1", std::nullopt};
    session::save_anonymous_secret(*keyring.store(), anonymous);
    keyring.preload("install_id", "install-1");
    std::promise<void> asked;
    std::promise<void> unlocked;
    std::shared_future<void> unlock = unlocked.get_future().share();
    bool first = true;
    keyring.backend->on_call([&, unlock](CredentialCall call, const auto&) {
        if (call != CredentialCall::Read) return;
        if (std::exchange(first, false)) asked.set_value();
        unlock.wait();
    });

    // The client comes while the keyring is still being asked.
    auto made = std::async(std::launch::async,
                           [&] { return ApiClient::create_reading_secrets_later({}, keyring.store()); });
    ASSERT_EQ(made.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the client waited for the keyring";
    ASSERT_EQ(asked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto client = made.get();
    auto reader = std::async(std::launch::async, [&] {
        return client->with_state(
            [](const ApiClientState& state) { return std::pair(state.install_id, state.anonymous); });
    });
    unlocked.set_value();
    const auto [install_id, loaded] = reader.get();
    keyring.backend->on_call(nullptr);
    EXPECT_EQ(install_id, "install-1");
    EXPECT_EQ(loaded, anonymous);
}

// The desktop's client asks the keyring nothing until it is told to begin (once its window
// shows); whoever needs the state meanwhile waits, and a second start reads nothing again.
TEST(ApiClient, AClientReadingWhenStartedAsksTheKeyringOnlyOnceStarted) {
    const testing::FakeKeyring keyring;
    keyring.preload("install_id", "install-1");
    std::atomic<int> reads{0};
    keyring.backend->on_call([&](CredentialCall call, const auto&) {
        if (call == CredentialCall::Read) ++reads;
    });
    const auto client = ApiClient::create_reading_secrets_later({}, keyring.store(), platform::system_random(),
                                                                std::nullopt, ApiClient::SecretsRead::when_started);
    auto reader = std::async(std::launch::async, [&] {
        return client->with_state([](const ApiClientState& state) { return state.install_id; });
    });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(reads.load(), 0);
    ApiClient::start_reading_secrets(client);
    EXPECT_EQ(reader.get(), "install-1");
    const int read_once = reads.load();
    EXPECT_GT(read_once, 0);
    ApiClient::start_reading_secrets(client);
    EXPECT_EQ(client->with_state([](const ApiClientState& state) { return state.install_id; }), "install-1");
    EXPECT_EQ(reads.load(), read_once);
    keyring.backend->on_call(nullptr);
}

struct BaseUrlCase {
    const char* given;
    std::string used;
};

TEST(ApiClient, UsesHttpsBaseUrlsAndPlainHttpOnlyOnLoopback) {
    const std::string fallback(kDefaultBaseUrl);
    const std::vector<BaseUrlCase> cases = {
        {"https://api.merzo.com/api/v1", "https://api.merzo.com/api/v1"},
        {"https://other.example.test", "https://other.example.test"},
        {"HTTPS://Other.Example.test:8443/api", "HTTPS://Other.Example.test:8443/api"},
        {"https://other.example.test/api/", "https://other.example.test/api/"},
        {"http://127.0.0.1:38201/api/v1", "http://127.0.0.1:38201/api/v1"},
        {"http://127.8.9.10", "http://127.8.9.10"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:9000/api", "http://[::1]:9000/api"},
        {"http://api.merzo.com/api/v1", fallback},
        {"http://127.0.0.1.example.test/api", fallback},
        {"http://127.0.0.1@example.test/api", fallback},
        {"http://192.168.1.20:8080", fallback},
        {"ftp://127.0.0.1/api", fallback},
        {"", fallback},
        {"not a url", fallback},
    };
    for (const auto& c : cases) {
        ApiConfig config;
        config.base_url = c.given;
        const auto client = ApiClient::create(config, testing::FakeKeyring{}.store());
        EXPECT_EQ(client::base_url(*client), c.used) << c.given;
    }
}

TEST(ClearUserSession, ForgetsTheStoredAndTheLiveUserButKeepsTheAnonymousSession) {
    const testing::FakeKeyring keyring;
    session::save_anonymous_secret(*keyring.store(), Secret{"a", "as", {}, {}});
    session::save_user_secret(*keyring.store(), Secret{"u", "us", {}, {}});
    const auto client = ApiClient::create({}, keyring.store());

    client::clear_user_session(*client);
    EXPECT_EQ(keyring.stored("user"), std::nullopt);
    EXPECT_NE(keyring.stored("anonymous"), std::nullopt);
    client->with_state([](const ApiClientState& state) {
        EXPECT_EQ(state.user, std::nullopt);
        EXPECT_NE(state.anonymous, std::nullopt);
    });
    EXPECT_EQ(ApiClient::create({}, keyring.store())->with_state([](const ApiClientState& s) { return s.user; }),
              std::nullopt);
}

TEST(ClearUserSession, CallsTheStoreWithTheClientStateUnlocked) {
    const testing::FakeKeyring keyring;
    session::save_user_secret(*keyring.store(), Secret{"u", "us", {}, {}});
    const auto client = ApiClient::create({}, keyring.store());
    bool state_reachable = false;
    keyring.backend->on_call([&](CredentialCall call, const auto&) {
        if (call != CredentialCall::Remove) {
            return;
        }
        // Another worker reading the client must not wait for the store call to end.
        auto reader = std::async(std::launch::async, [&] { return client::base_url(*client); });
        state_reachable = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    client::clear_user_session(*client);
    keyring.backend->on_call(nullptr);
    EXPECT_TRUE(state_reachable);
}

TEST(ApiClient, WithAStoreThatRefusesEverythingStillStartsWithAnInstallId) {
    const testing::FakeKeyring keyring;
    keyring.fail(CredentialCall::Read, "unavailable");
    keyring.fail(CredentialCall::Write, "unavailable");
    const auto client = ApiClient::create({}, keyring.store());
    const auto install_id = client->with_state([](const ApiClientState& s) { return s.install_id; });
    EXPECT_TRUE(common::is_uuid_v4(install_id)) << install_id;
    EXPECT_EQ(client->secret_store().get("install_id"), install_id);
}

}  // namespace
}  // namespace vokta::core::api
