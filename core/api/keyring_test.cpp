// The application's client against a real gnome-keyring in a private D-Bus session, and on a
// machine with no keyring at all.
#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "common/uuid.hpp"
#include "core/api/client.hpp"
#include "core/api/session.hpp"
#include "testing/keyring/private_keyring.hpp"

namespace vokta::core::api {
namespace {

using vokta::testing::keyring::delegated_to;
using vokta::testing::keyring::SessionKind;

constexpr std::string_view kAppIdentifier = "com.merzo.vokta";

std::shared_ptr<ApiClient> start_client() { return ApiClient::with_credential_store({}, kAppIdentifier); }

ApiClientState state_of(const ApiClient& client) {
    return client.with_state([](const ApiClientState& state) { return state; });
}

TEST(ClientOnGnomeKeyring, KeepsTheInstallIdAndTheSessionsAcrossRestarts) {
    if (delegated_to(SessionKind::Keyring)) {
        return;
    }
    log::testing::CapturedLog log;
    const auto first = state_of(*start_client());
    EXPECT_TRUE(common::is_uuid_v4(first.install_id)) << first.install_id;
    EXPECT_EQ(first.anonymous, std::nullopt);
    EXPECT_EQ(first.user, std::nullopt);

    const Secret anonymous{"anon-token", "anon-sig", "anon-7", std::nullopt};
    const Secret user{"user-token", "user-sig", "session-3", "2030-05-06T07:08:09Z"};
    {
        const auto client = start_client();
        EXPECT_EQ(state_of(*client).install_id, first.install_id);
        session::save_anonymous_secret(client->secret_store(), anonymous);
        session::save_user_secret(client->secret_store(), user);
    }
    {
        const auto client = start_client();
        const auto restarted = state_of(*client);
        EXPECT_EQ(restarted.anonymous, anonymous);
        EXPECT_EQ(restarted.user, user);
        client::clear_user_session(*client);
    }
    const auto last = state_of(*start_client());
    EXPECT_EQ(last.user, std::nullopt);
    EXPECT_EQ(last.anonymous, anonymous);
    EXPECT_EQ(last.install_id, first.install_id);
    EXPECT_TRUE(log.events().empty()) << log::testing::describe(log.events());
}

TEST(ClientWithoutKeyring, StartsOnTheFallbackWithTheThreeWarnings) {
    if (delegated_to(SessionKind::NoBus)) {
        return;
    }
    log::testing::CapturedLog log;
    const auto client = start_client();
    const auto first = state_of(*client);
    EXPECT_TRUE(common::is_uuid_v4(first.install_id)) << first.install_id;

    const auto events = log.events();
    ASSERT_EQ(events.size(), 3u) << log::testing::describe(events);
    const char* keys[] = {"anonymous", "user", "install_id"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].level, log::Level::Warn);
        EXPECT_EQ(events[i].target, "vokta_core::api::session");
        EXPECT_TRUE(events[i].message.starts_with(std::string("keyring get ") + keys[i] + " failed: "))
            << events[i].message;
    }

    // The session lives in memory for this run only.
    session::save_user_secret(client->secret_store(), Secret{"t", "s", {}, {}});
    EXPECT_NE(client->secret_store().get("user"), std::nullopt);
    const auto second = state_of(*start_client());
    EXPECT_NE(second.install_id, first.install_id);
    EXPECT_EQ(second.user, std::nullopt);
}

}  // namespace
}  // namespace vokta::core::api
