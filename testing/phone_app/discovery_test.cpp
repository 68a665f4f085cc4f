#include "testing/phone_app/discovery.hpp"

#include <gtest/gtest.h>

namespace vokta::testing::phone_app {
namespace {

constexpr std::string_view example_desktop = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr std::string_view example_secret = "0123456789abcdef0123456789abcdef";

// Values worked out with an independent HMAC-SHA256 over "desktopId|8422|8421|nonce".
TEST(DiscoveryProof, MatchesIndependentlyComputedValues) {
    struct Case {
        std::string secret;
        std::string nonce;
        std::string_view proof;
    };
    const Case cases[] = {
        {std::string(example_secret), "abc", "6f6d315f87aee63ceffb3b228128d5fb5e5d31707a7f9697e47f1dbe83a98c90"},
        // A key longer than one SHA-256 block is hashed first.
        {std::string(100, 'k'), "abc", "a7929550b91d2a5943520134243703328caef6519b4054e8019d064d9539e3d5"},
        {std::string(example_secret), "n\xc3\xb6nc\xc3\xa9",
         "fb97ffe8849ea6ce14d5bf0b3585ec63a3bb66b07bdffe150628c50adec58b13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nonce);
        EXPECT_EQ(discovery_proof(c.secret, example_desktop, 8422, 8421, c.nonce), c.proof);
    }
}

TEST(DiscoveryRequest, IsThePrefixAndACompactSortedObject) {
    EXPECT_EQ(discovery_request_text(example_desktop, "abc"),
              R"(VTDISCOVER/1 {"desktopId":"6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b","nonce":"abc"})");
}

// The answer a desktop with cursor port 8422 and upload port 8421 gives to nonce abc, and the
// ways a desktop could get it wrong.
TEST(DiscoveryAnswer, AcceptsOnlyTheExactFormWithTheRightProof) {
    const std::string proof = discovery_proof(example_secret, example_desktop, 8422, 8421, "abc");
    const std::string id(example_desktop);
    const auto answer = [&](std::string_view members) { return "VTHERE/1 {" + std::string(members) + "}"; };
    const std::string good_members = R"("cursorPort":8422,"desktopId":")" + id + R"(","nonce":"abc","proof":")" +
                                     proof + R"(","uploadPort":8421)";
    struct Case {
        std::string name;
        std::string datagram;
        bool well_formed;
        bool proof_valid;
    };
    const Case cases[] = {
        {"the exact answer", answer(good_members), true, true},
        {"members out of order",
         "VTHERE/1 {\"desktopId\":\"" + id + R"(","cursorPort":8422,"nonce":"abc","proof":")" + proof +
             R"(","uploadPort":8421})",
         false, false},
        {"blanks between tokens",
         R"(VTHERE/1 {"cursorPort": 8422,"desktopId":")" + id + R"(","nonce":"abc","proof":")" + proof +
             R"(","uploadPort":8421})",
         false, false},
        {"line end after the object", answer(good_members) + "\n", false, false},
        {"port as a string",
         R"(VTHERE/1 {"cursorPort":"8422","desktopId":")" + id + R"(","nonce":"abc","proof":")" + proof +
             R"(","uploadPort":8421})",
         false, false},
        {"an extra member", answer(good_members + R"(,"zeta":1)"), false, false},
        {"upper-case proof",
         answer(R"("cursorPort":8422,"desktopId":")" + id + R"(","nonce":"abc","proof":")" + std::string(64, 'A') +
                R"(","uploadPort":8421)"),
         false, false},
        {"another nonce",
         answer(R"("cursorPort":8422,"desktopId":")" + id + R"(","nonce":"abd","proof":")" +
                discovery_proof(example_secret, example_desktop, 8422, 8421, "abd") + R"(","uploadPort":8421)"),
         true, false},
        {"proof over other ports",
         answer(R"("cursorPort":8422,"desktopId":")" + id + R"(","nonce":"abc","proof":")" +
                discovery_proof(example_secret, example_desktop, 8422, 8420, "abc") + R"(","uploadPort":8421)"),
         true, false},
        {"proof from another secret",
         answer(R"("cursorPort":8422,"desktopId":")" + id + R"(","nonce":"abc","proof":")" +
                discovery_proof("other", example_desktop, 8422, 8421, "abc") + R"(","uploadPort":8421)"),
         true, false},
    };
    const DiscoveryExpectation expected{std::string(example_secret), id, "abc"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_discovery_answer(c.datagram, expected);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->well_formed, c.well_formed);
        EXPECT_EQ(read->proof_valid, c.proof_valid);
    }
    const auto good = read_discovery_answer(answer(good_members), expected);
    EXPECT_EQ(good->cursor_port, 8422);
    EXPECT_EQ(good->upload_port, 8421);
    // Without a pairing the phone has nothing to check a proof with.
    EXPECT_FALSE(read_discovery_answer(answer(good_members), std::nullopt)->proof_valid);
    EXPECT_FALSE(read_discovery_answer("HI {}", expected).has_value());
}

}  // namespace
}  // namespace vokta::testing::phone_app
