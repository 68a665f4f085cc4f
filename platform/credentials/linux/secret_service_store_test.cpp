// The Secret Service backend against a real gnome-keyring in a private D-Bus session, and on a
// machine where no bus can be reached at all.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/credentials/credential_store.hpp"
#include "platform/environment.hpp"
#include "testing/keyring/private_keyring.hpp"

namespace vokta::platform::credentials {
namespace {

using vokta::testing::keyring::delegated_to;
using vokta::testing::keyring::SessionKind;

constexpr std::string_view kService = "com.merzo.vokta.test";

TEST(SecretServiceStore, StoresReadsBackReplacesAndRemoves) {
    if (delegated_to(SessionKind::Keyring)) {
        return;
    }
    const auto store = os_credential_store();
    const auto name = store->open(kService, "user").value();
    const std::string value = R"({"token":"t","signing_secret":"s","sub_id":"\u00e9"})";

    ASSERT_TRUE(store->write(name, value)) << store->write(name, value).error().text;
    EXPECT_EQ(store->read(name), value);

    // A new store object (a new start of the program) finds the same item.
    const auto again = os_credential_store();
    EXPECT_EQ(again->read(again->open(kService, "user").value()), value);

    const std::string longest = std::string(1279, 'x') + "\xC3\xA9";
    ASSERT_TRUE(store->write(name, longest));
    EXPECT_EQ(store->read(name), longest) << "a second write replaces the first";

    ASSERT_TRUE(store->remove(name));
    const auto gone = store->read(name);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, CredentialErrorKind::NoEntry);
    const auto removed_twice = store->remove(name);
    ASSERT_FALSE(removed_twice);
    EXPECT_EQ(removed_twice.error().kind, CredentialErrorKind::NoEntry);
}

TEST(SecretServiceStore, KeepsEntriesApartByServiceAndUserName) {
    if (delegated_to(SessionKind::Keyring)) {
        return;
    }
    const auto store = os_credential_store();
    const auto anonymous = store->open(kService, "anonymous").value();
    const auto user = store->open(kService, "user").value();
    const auto other_service = store->open("org.example.other", "user").value();
    ASSERT_TRUE(store->write(anonymous, "a"));
    ASSERT_TRUE(store->write(user, "u"));
    ASSERT_TRUE(store->write(other_service, "o"));

    ASSERT_TRUE(store->remove(user));
    EXPECT_EQ(store->read(anonymous), "a");
    EXPECT_EQ(store->read(other_service), "o");
    EXPECT_FALSE(store->read(user));
}

TEST(SecretServiceStore, ServesSeveralThreadsAtOnce) {
    if (delegated_to(SessionKind::Keyring)) {
        return;
    }
    const auto store = os_credential_store();
    std::vector<std::string> failures(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto name = store->open(kService, "key-" + std::to_string(i)).value();
            const std::string value = "value-" + std::to_string(i);
            for (int round = 0; round < 5 && failures[i].empty(); ++round) {
                if (!store->write(name, value) || store->read(name) != value || !store->remove(name)) {
                    failures[i] = "round " + std::to_string(round) + " failed";
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < failures.size(); ++i) {
        EXPECT_EQ(failures[i], "") << "thread " << i;
    }
}

TEST(SecretServiceStore, WithoutAnyBusEveryCallFailsAsUnavailable) {
    if (delegated_to(SessionKind::NoBus)) {
        return;
    }
    const auto store = os_credential_store();
    const auto name = store->open(kService, "install_id").value();
    const auto read = store->read(name);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, CredentialErrorKind::Unavailable);
    EXPECT_NE(read.error().text, "");
    const auto written = store->write(name, "secret value");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, CredentialErrorKind::Unavailable);
    EXPECT_EQ(written.error().text.find("secret value"), std::string::npos);
    const auto removed = store->remove(name);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, CredentialErrorKind::Unavailable);
}

// With no bus address and no runtime-folder socket the store gives up at once instead of letting
// libdbus autolaunch a bus for the display (which can hang on a keyring that never answers).
TEST(SecretServiceStore, NeverAutolaunchesABus) {
    const ScopedEnvironment environment(std::make_shared<MapEnvironment>(
        MapEnvironment{{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/nonexistent-vokta-runtime"}}));
    const auto store = os_credential_store();
    const auto name = store->open(kService, "user").value();
    for (const auto& result :
         {store->write(name, "value").error(), store->read(name).error(), store->remove(name).error()}) {
        EXPECT_EQ(result.kind, CredentialErrorKind::Unavailable);
        EXPECT_EQ(result.text, "no D-Bus session bus to reach the Secret Service");
    }
}

}  // namespace
}  // namespace vokta::platform::credentials
