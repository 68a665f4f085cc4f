#include "core/api/signing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testing/fake_clock.hpp"
#include "testing/fake_random.hpp"

namespace vokta::core::api {
namespace {

struct HmacCase {
    const char* name;
    std::string key;
    std::string data;
    const char* mac;
};

// RFC 4231 test cases 1, 2, 3, 4, 6 and 7 (HMAC-SHA-256).
TEST(Signing, HmacMatchesTheRfc4231Vectors) {
    std::string key4;
    for (int i = 1; i <= 0x19; ++i) key4 += static_cast<char>(i);
    const HmacCase cases[] = {
        {"case 1", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", key4, std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 6: key longer than a block", std::string(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size "
         "data. The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signing::hmac_sha256_hex(c.key, c.data), c.mac) << c.name;
    }
}

TEST(Signing, AKeyLongerThanABlockSignsAsItsDigest) {
    const std::string key(100, 'k');
    const std::string digest_hex = signing::sha256_hex(key);
    std::string digest;
    for (std::size_t i = 0; i < digest_hex.size(); i += 2) {
        digest += static_cast<char>(std::stoi(digest_hex.substr(i, 2), nullptr, 16));
    }
    EXPECT_EQ(signing::hmac_sha256_hex(key, "text"), signing::hmac_sha256_hex(digest, "text"));
    EXPECT_EQ(signing::hmac_sha256_hex("", "text").size(), 64u) << "an empty key is a key";
}

TEST(Signing, CanonicalTextIsSevenLinesWithTheHashesInPlace) {
    const SigningInput input{
        .method = "post",
        .path = "/api/v1/profiles/p1/runtime-config?x=1",
        .query = "",
        .body = R"({"a":1})",
        .timestamp = "1700000000",
        .nonce = "1700000000000-0123456789ab-cdef01234567",
        .client_info = "eyJpbnN0YWxsX2lkIjoiIn0",
    };
    const std::string expected =
        "POST\n"
        "/api/v1/profiles/p1/runtime-config?x=1\n"
        "\n"
        "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862\n"
        "1700000000\n"
        "1700000000000-0123456789ab-cdef01234567\n" +
        signing::sha256_hex("eyJpbnN0YWxsX2lkIjoiIn0");
    const std::string canonical = signing::canonical_string(input);
    EXPECT_EQ(canonical, expected);
    EXPECT_EQ(std::count(canonical.begin(), canonical.end(), '\n'), 6);

    const RequestSignature signature = signing::sign_request("secret", input);
    EXPECT_EQ(signature.body_sha256, "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862");
    EXPECT_EQ(signature.signature, signing::hmac_sha256_hex("secret", expected));
    EXPECT_EQ(signature.timestamp, "1700000000");
    EXPECT_EQ(signature.nonce, input.nonce);
}

TEST(Signing, AnEmptyBodyHashesAsTheEmptyInput) {
    EXPECT_EQ(signing::sign_request("k", SigningInput{}).body_sha256,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Signing, NoncesShareTheirMillisecondAndDifferInTheirRandomParts) {
    vokta::testing::FakeWallClock clock;
    clock.set(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'123)));
    vokta::testing::SequenceRandom random(
        {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x11});
    const std::string first = signing::make_nonce(random, clock);
    const std::string second = signing::make_nonce(random, clock);
    EXPECT_EQ(first.substr(0, 14), "1700000000123-");
    EXPECT_EQ(first.size(), 13u + 1 + 12 + 1 + 12);
    // The version nibble sits at hex digit 12, past the 12 kept.
    EXPECT_EQ(first.substr(14, 12), "0123456789ab");
    EXPECT_EQ(second.substr(0, 14), first.substr(0, 14));
    EXPECT_NE(second, first);

    clock.set(std::chrono::system_clock::time_point(std::chrono::milliseconds(-5)));
    EXPECT_EQ(signing::make_nonce(random, clock).substr(0, 2), "0-");
    EXPECT_EQ(signing::unix_seconds_text(clock), "0");
}

}  // namespace
}  // namespace vokta::core::api
