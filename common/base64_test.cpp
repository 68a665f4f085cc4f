#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct Base64Case {
    Bytes bytes;
    const char* standard;
    const char* url;
};

TEST(Base64, EncodesAndDecodesBothAlphabets) {
    // The RFC 4648 vectors, plus bytes whose symbols differ between the two alphabets.
    const std::vector<Base64Case> cases = {
        {bytes_of(""), "", ""},
        {bytes_of("f"), "Zg==", "Zg"},
        {bytes_of("fo"), "Zm8=", "Zm8"},
        {bytes_of("foo"), "Zm9v", "Zm9v"},
        {bytes_of("foob"), "Zm9vYg==", "Zm9vYg"},
        {bytes_of("fooba"), "Zm9vYmE=", "Zm9vYmE"},
        {bytes_of("foobar"), "Zm9vYmFy", "Zm9vYmFy"},
        {{0xfb, 0xff}, "+/8=", "-_8"},
        {{0xff, 0xff, 0xfe}, "///+", "___-"},
        {{0x00, 0x00, 0x00, 0x00}, "AAAAAA==", "AAAAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.bytes), c.standard);
        EXPECT_EQ(base64url_encode(c.bytes), c.url);
        EXPECT_EQ(base64_decode(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(base64url_decode(c.url), c.bytes) << c.url;
    }
    EXPECT_EQ(base64_encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64url_encode(std::string_view("\xfb\xff", 2)), "-_8");
}

TEST(Base64, StandardDecodeRefusesAllButTheCanonicalText) {
    const std::vector<const char*> bad = {
        "Zg",        // padding missing
        "Zg=",       // padding short
        "Zg===",     // too much padding
        "Z===",     "====",
        "Zh==",      // bits set after the last byte
        "Zm9=",
        "Zg==Zg==",  // padding inside
        "Zm=v",     "Zm9v\n", "Zm 9v",
        "-_8=",      // URL-safe symbols
        "Zm9v!A==",
    };
    for (const char* text : bad) {
        EXPECT_EQ(base64_decode(text), std::nullopt) << text;
    }
}

TEST(Base64, ACheckedDecodeNamesTheFirstFault) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"data:image/png;base64,iVBORw0KGgo=", "Invalid symbol 58, offset 4."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
        {"-_8=", "Invalid symbol 45, offset 0."},
        {"Zg==Zg==", "Invalid symbol 61, offset 2."},  // padding inside the text
        {"Z===", "Invalid symbol 61, offset 1."},      // padding in a group's second place
        {"Zm9v=", "Invalid symbol 61, offset 4."},
        {"Zm9vY", "Invalid input length: 5"},
        {"Z", "Invalid input length: 1"},
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (const Case& c : cases) {
        const auto decoded = base64_decode_checked(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_EQ(decoded.error(), c.fault) << c.text;
    }
    EXPECT_EQ(base64_decode_checked(""), Bytes{});
    EXPECT_EQ(base64_decode_checked("Zm9vYg=="), bytes_of("foob"));
}

TEST(Base64, UrlDecodeRefusesPaddingAndStandardSymbols) {
    for (const char* text : {"Zg==", "Zm8=", "Z", "Zm9vY", "+/8", "Zh", "Zm9", "Zm9v "}) {
        EXPECT_EQ(base64url_decode(text), std::nullopt) << text;
    }
}

TEST(Base64, EveryLengthAndByteSurvivesTheRoundTrip) {
    Bytes bytes;
    for (int i = 0; i < 260; ++i) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << bytes.size();
        EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes) << bytes.size();
        bytes.push_back(static_cast<std::uint8_t>(255 - i));
    }
}

}  // namespace
}  // namespace vokta::common
