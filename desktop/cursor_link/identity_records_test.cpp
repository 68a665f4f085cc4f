// The phone's records as they arrive: defaults, ignored members and what is refused.
#include "desktop/cursor_link/identity_records.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::cursor_link {
namespace {

TEST(IdentityRecords, HandshakeMembersAreAllOptionalAndStrictlyTyped) {
    const auto full = json::decode_text<AppHandshake>(
        R"({"appVersion": "2.4.1", "protocol": 1, "model": "Pixel", "platform": "android",)"
        R"( "deviceKey": "k", "secret": "s", "features": ["esp32-blob-v1"], "other": {}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (AppHandshake{"2.4.1", 1, "Pixel", "android", "k", "s", {"esp32-blob-v1"}}));
    EXPECT_EQ(json::decode_text<AppHandshake>("{}").value(), AppHandshake{});
    EXPECT_FALSE(json::decode_text<AppHandshake>(R"({"protocol": -1})"));
    EXPECT_FALSE(json::decode_text<AppHandshake>(R"({"protocol": "1"})"));
    EXPECT_FALSE(json::decode_text<AppHandshake>(R"({"model": "a", "model": "b"})"));
}

TEST(IdentityRecords, FingerprintIsWrittenInItsMemberOrder) {
    const DeviceFingerprint print{"Google", "google", "shiba", "Pixel 8", 1080, 2400, 2.625, 34};
    const std::string text = json::encode_text(print);
    EXPECT_EQ(text, R"({"manufacturer":"Google","brand":"google","device":"shiba","model":"Pixel 8",)"
                    R"("natW":1080,"natH":2400,"density":2.625,"api":34})");
    EXPECT_EQ(json::decode_text<DeviceFingerprint>(text.substr(0, text.size() - 1) + R"(,"x":1})").value(), print);
}

}  // namespace
}  // namespace vokta::cursor_link
