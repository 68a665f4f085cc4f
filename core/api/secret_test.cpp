#include "core/api/secret.hpp"

#include <gtest/gtest.h>

namespace vokta::core::api {
namespace {

TEST(SecretStoredForm, WritesAllFourKeysInOrderWithNullsAndRawUtf8) {
    EXPECT_EQ(stored_form(Secret{"tok", "sig", std::nullopt, std::nullopt}),
              R"({"token":"tok","signing_secret":"sig","sub_id":null,"expires_at":null})");
    EXPECT_EQ(stored_form(Secret{"t\"q", "s\\", "sub-é", "2030-01-01T00:00:00Z"}),
              R"({"token":"t\"q","signing_secret":"s\\","sub_id":"sub-é",)"
              R"("expires_at":"2030-01-01T00:00:00Z"})");
}

TEST(SecretStoredForm, ReadsBackWhatItWrote) {
    for (const Secret& secret :
         {Secret{"a", "b", std::nullopt, std::nullopt}, Secret{"a", "b", "c", "d"}, Secret{"", "", "", ""}}) {
        EXPECT_EQ(parse_stored_secret(stored_form(secret)), secret);
    }
}

struct ParseCase {
    const char* label;
    const char* text;
    std::optional<Secret> expected;
};

TEST(SecretStoredForm, ReadsLenientlyButRefusesWhatIsNotOneSecret) {
    const std::vector<ParseCase> cases = {
        {"keys in any order, extra keys, null sub_id",
         R"({"expires_at":"e","extra":[1],"sub_id":null,"signing_secret":"s","token":"t"})",
         Secret{"t", "s", std::nullopt, "e"}},
        {"optional keys absent", R"({"token":"t","signing_secret":"s"})", Secret{"t", "s", std::nullopt, std::nullopt}},
        {"white space around", " \n{\"token\":\"t\",\"signing_secret\":\"s\"}\t ",
         Secret{"t", "s", std::nullopt, std::nullopt}},
        {"not JSON", "token=t", std::nullopt},
        {"empty", "", std::nullopt},
        {"signing_secret missing", R"({"token":"t"})", std::nullopt},
        {"token not a string", R"({"token":1,"signing_secret":"s"})", std::nullopt},
        {"signing_secret null", R"({"token":"t","signing_secret":null})", std::nullopt},
        {"sub_id a number", R"({"token":"t","signing_secret":"s","sub_id":5})", std::nullopt},
        {"token twice", R"({"token":"t","token":"u","signing_secret":"s"})", std::nullopt},
        {"trailing text", R"({"token":"t","signing_secret":"s"} x)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_stored_secret(c.text), c.expected) << c.label;
    }
}

}  // namespace
}  // namespace vokta::core::api
