// The held keyring as the program's credential store meets it: a read of a stored item waits on
// the unlock prompt until the test releases it, then gets the secret; a read of a missing item
// answers at once, as a locked keyring does.
#include "testing/keyring/held_secret_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "platform/credentials/credential_store.hpp"
#include "testing/scratch_folder.hpp"

// GLib's D-Bus worker threads order their work with GLib's own futex locks, which
// ThreadSanitizer cannot see in the uninstrumented library; what it reports inside GLib and GIO is
// left out here, races in our own frames still count.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so.0\nrace:libgio-2.0.so.0\nrace:libsecret-1.so.0\n";
}

namespace vokta::testing::keyring {
namespace {

using namespace std::chrono_literals;
namespace credentials = platform::credentials;

TEST(HeldSecretService, AReadWaitsOnThePromptUntilReleasedThenGetsTheSecret) {
    const ScratchFolder folder;
    auto service = HeldSecretService::start(folder.path().string(), {{"svc", "user", "s3cret"}});
    ASSERT_TRUE(service) << service.error().text;
    // The process's session bus is this one from its first use on.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", (*service)->address().c_str(), 1);
    const auto store = credentials::os_credential_store();

    const auto missing = store->open("svc", "nobody");
    ASSERT_TRUE(missing);
    const auto none = store->read(*missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, credentials::CredentialErrorKind::NoEntry) << none.error().text;

    const auto name = store->open("svc", "user");
    ASSERT_TRUE(name);
    auto read = std::async(std::launch::async, [&] { return store->read(*name); });
    ASSERT_TRUE((*service)->wait_for_prompts(1, 20s));
    EXPECT_EQ(read.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ((*service)->secrets_given(), 0u);

    (*service)->release();
    ASSERT_EQ(read.wait_for(20s), std::future_status::ready);
    const auto secret = read.get();
    ASSERT_TRUE(secret) << secret.error().text;
    EXPECT_EQ(*secret, "s3cret");
    EXPECT_EQ((*service)->waiting_prompts(), 0u);
    // Unlocked now: a second read answers without a prompt.
    EXPECT_EQ(store->read(*name).value_or(""), "s3cret");
}

}  // namespace
}  // namespace vokta::testing::keyring
