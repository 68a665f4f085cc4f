// The trusted-phone file: its written form, what loads from files written by hand or by older
// builds, and that the pairing secret never reaches the disk in the clear.
#include "desktop/cursor_link/trust_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/cursor_link/files_test_support.hpp"
#include "platform/atomic_file.hpp"

namespace vokta::cursor_link {
namespace {

using platform::credentials::CredentialCall;
using platform::credentials::CredentialError;
using platform::credentials::CredentialErrorKind;

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

TrustedDevice phone() { return {"key-1", kSecret, "Pixel 8", "2.4.1", "2025-03-04T05:06:07.250000000Z"}; }

std::string file_text(const testing::TestFiles& t) {
    return platform::read_file(*t.files.app_data_dir / kTrustFile).value_or("<none>");
}

void write_trust(const testing::TestFiles& t, std::string_view text) {
    vokta::testing::write_file(*t.files.app_data_dir / kTrustFile, text);
}

TEST(TrustStore, SavesTheDeviceInOrderWithTheSecretOnlyProtected) {
    testing::TestFiles t;
    ASSERT_EQ(save_trust_store(t.files, phone()), std::nullopt);
    const std::string text = file_text(t);
    EXPECT_EQ(text.find(kSecret), std::string::npos);
    const std::string head =
        "{\n  \"version\": 1,\n  \"device\": {\n    \"deviceKey\": \"key-1\",\n    \"secret\": \"dp1:";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string tail =
        "\",\n    \"name\": \"Pixel 8\",\n    \"appVersion\": \"2.4.1\",\n"
        "    \"lastConnectedAt\": \"2025-03-04T05:06:07.250000000Z\"\n  }\n}";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    const TrustStore loaded = load_trust_store(t.files);
    EXPECT_EQ(loaded, (TrustStore{1, phone()}));
    EXPECT_EQ(file_text(t), text);  // a protected secret is not saved again on reading
}

TEST(TrustStore, UnpairingLeavesVersionOneAndNoDevice) {
    testing::TestFiles t;
    ASSERT_EQ(save_trust_store(t.files, phone()), std::nullopt);
    ASSERT_EQ(save_trust_store(t.files, std::nullopt), std::nullopt);
    EXPECT_EQ(file_text(t), "{\n  \"version\": 1,\n  \"device\": null\n}");
    EXPECT_EQ(load_trust_store(t.files), (TrustStore{1, std::nullopt}));
}

struct LoadCase {
    const char* label;
    std::string file;
    TrustStore expected;
};

TEST(TrustStore, LoadsHandWrittenFilesOrFallsBackToNoPhone) {
    const std::string device_head = R"({"version": 1, "device": {"deviceKey": "k", "secret": "s", "name": "n")";
    TrustedDevice bare{"k", "s", "n", "", "t"};
    TrustedDevice full{"k", "s", "n", "1.0", "t"};
    const std::vector<LoadCase> cases = {
        {"another version, no device", R"({"version": 7, "device": null})", {7, std::nullopt}},
        {"empty object", "{}", {0, std::nullopt}},
        {"no app version", device_head + R"(, "lastConnectedAt": "t"}})", {1, bare}},
        {"extra members",
         R"({"version": 1, "extra": [1], "device": {"deviceKey": "k", "secret": "s",)"
         R"( "name": "n", "appVersion": "1.0", "lastConnectedAt": "t", "colour": 3}})",
         {1, full}},
        {"no secret", R"({"version": 1, "device": {"deviceKey": "k", "name": "n", "lastConnectedAt": "t"}})", {}},
        {"no device key", R"({"device": {"secret": "s", "name": "n", "lastConnectedAt": "t"}})", {}},
        {"no last connection", device_head + "}}", {}},
        {"a member twice", device_head + R"(, "name": "m", "lastConnectedAt": "t"}})", {}},
        {"version twice", R"({"version": 1, "version": 1, "device": null})", {}},
        {"negative version", R"({"version": -1, "device": null})", {}},
        {"secret not text", R"({"device": {"deviceKey": "k", "secret": 5, "name": "n", "lastConnectedAt": "t"}})", {}},
        {"text after the document", R"({"version": 1, "device": null} {})", {}},
        {"not JSON", "version=1", {}},
        {"empty file", "", {}},
        {"a protected secret that does not open",
         R"({"device": {"deviceKey": "k", "secret": "dp1:AAAA",)"
         R"( "name": "n", "lastConnectedAt": "t"}})",
         {}},
    };
    for (const auto& c : cases) {
        testing::TestFiles t;
        write_trust(t, c.file);
        EXPECT_EQ(load_trust_store(t.files), c.expected) << c.label;
    }
    testing::TestFiles none;
    EXPECT_EQ(load_trust_store(none.files), TrustStore{});
    none.files.app_data_dir.reset();
    EXPECT_EQ(load_trust_store(none.files), TrustStore{});
}

TEST(TrustStore, AClearSecretIsAcceptedAndProtectedOnReading) {
    testing::TestFiles t;
    write_trust(t, std::string(R"({"version": 1, "device": {"deviceKey": "key-1", "secret": ")") + kSecret +
                       R"(", "name": "Pixel 8", "appVersion": "2.4.1", "lastConnectedAt": )"
                       R"("2025-03-04T05:06:07.250000000Z", "old": true}})");
    EXPECT_EQ(load_trust_store(t.files), (TrustStore{1, phone()}));
    const std::string text = file_text(t);
    EXPECT_EQ(text.find(kSecret), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("\"secret\": \"dp1:"), std::string::npos);
    EXPECT_EQ(load_trust_store(t.files), (TrustStore{1, phone()}));
}

TEST(TrustStore, AClearSecretStillLoadsWhenProtectingFails) {
    testing::TestFiles t;
    t.keys->fail(CredentialCall::Write, CredentialError{CredentialErrorKind::Unavailable, "locked"});
    const std::string clear = std::string(R"({"device": {"deviceKey": "k", "secret": ")") + kSecret +
                              R"(", "name": "n", "lastConnectedAt": "t"}})";
    write_trust(t, clear);
    const TrustStore loaded = load_trust_store(t.files);
    ASSERT_TRUE(loaded.device);
    EXPECT_EQ(loaded.device->secret, kSecret);
    EXPECT_EQ(file_text(t), clear);
}

TEST(TrustStore, AFailedSaveKeepsTheEarlierFile) {
    testing::TestFiles t;
    ASSERT_EQ(save_trust_store(t.files, phone()), std::nullopt);
    const std::string before = file_text(t);

    TrustedDevice other = phone();
    other.name = "Other";
    {
        AppFiles files = t.files;
        files.app_data_dir.reset();
        EXPECT_EQ(save_trust_store(files, other), "cursor_link_no_app_data_dir");
    }
    {
        // A key store that lost its key and cannot take a new one.
        testing::TestFiles broken;
        broken.keys->fail(CredentialCall::Write, CredentialError{CredentialErrorKind::Unavailable, "locked"});
        broken.files.app_data_dir = t.files.app_data_dir;
        const auto error = save_trust_store(broken.files, other);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->starts_with("cursor_link_trust_protect: ")) << *error;
    }
    {
        TrustedDevice not_text = other;
        not_text.name = "bad \xff name";
        const auto error = save_trust_store(t.files, not_text);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->starts_with("cursor_link_trust_encode: ")) << *error;
    }
    {
        AppFiles files = t.files;
        vokta::testing::write_file(*files.app_data_dir / "blocker", "x");
        files.app_data_dir = *files.app_data_dir / "blocker";
        const auto error = save_trust_store(files, other);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->starts_with("cursor_link_trust_dir: ")) << *error;
    }
    EXPECT_EQ(file_text(t), before);
}

}  // namespace
}  // namespace vokta::cursor_link
