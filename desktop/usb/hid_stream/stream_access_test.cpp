#include "desktop/usb/hid_stream/stream_access.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_random.hpp"

namespace vokta::hid_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StreamAccessTest, TokenHoldsSixteenRandomBytesAsLowerHex) {
    vokta::testing::SequenceRandom random({0xAB, 0x01, 0xFF, 0x7C});
    const auto token = make_stream_token(random);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "ab01ff7cab01ff7cab01ff7cab01ff7c");
}

TEST(StreamAccessTest, TokenMatchesOnlyTheSameBytes) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string presented;
        bool matches;
    };
    const Case cases[] = {
        {token, true},
        {"0123456789abcdef0123456789abcdeF", false},
        {"1123456789abcdef0123456789abcdef", false},
        {token.substr(0, 31), false},
        {token + "0", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presented);
        const Bytes bytes(c.presented.begin(), c.presented.end());
        EXPECT_EQ(token_matches(bytes, token), c.matches);
    }
    EXPECT_FALSE(token_matches({}, ""));
}

TEST(StreamAccessTest, ServesOnlyTheTwoLoopbackAddresses) {
    struct Case {
        const char* address;
        bool served;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"::1", true},           {"127.0.0.2", false},        {"127.1.0.1", false},
        {"0.0.0.0", false},  {"192.168.1.20", false}, {"::ffff:127.0.0.1", false}, {"fe80::1", false},
        {"", false},         {"localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(served_peer(c.address), c.served);
    }
}

TEST(StreamAccessTest, OriginMustBeTheApplicationsOwnWhenGiven) {
    const std::vector<std::string> allowed{std::string(app_origin)};
    struct Case {
        std::optional<std::string_view> origin;
        bool allowed;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"vokta://localhost", true},
        {"http://evil.example", false},
        {"null", false},
        {"vokta://localhost.evil.example", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.value_or("(none)"));
        EXPECT_EQ(origin_allowed(c.origin, allowed), c.allowed);
    }
}

}  // namespace
}  // namespace vokta::hid_stream
