#include "desktop/account/session/auth_args.hpp"

#include <gtest/gtest.h>

namespace vokta::session {
namespace {

TEST(WithoutValues, KeepsTheKindAndEverythingButTheValue) {
    struct Case {
        const char* message;
        const char* kept;
    };
    const Case cases[] = {
        {R"(invalid type: string "hunter2", expected a boolean)", "invalid type: string, expected a boolean"},
        {R"(invalid type: string "a \"quoted\", expected x", expected struct A at line 1 column 9)",
         "invalid type: string, expected struct A at line 1 column 9"},
        {"invalid type: integer `-5`, expected u32", "invalid type: integer, expected u32"},
        {"invalid value: integer `4294967296`, expected u32", "invalid value: integer, expected u32"},
        {"invalid type: floating point `1.5`, expected a string", "invalid type: floating point, expected a string"},
        {"invalid type: boolean `false`, expected a string", "invalid type: boolean, expected a string"},
        {"invalid type: null, expected a string", "invalid type: null, expected a string"},
        {"invalid type: map, expected a string", "invalid type: map, expected a string"},
        {R"(invalid type: string "cut off)", "invalid type: string"},
        {"missing field `email`", "missing field `email`"},
        {"invalid length 2, expected struct X with 3 elements", "invalid length 2, expected struct X with 3 elements"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(without_values(c.message), c.kept) << c.message;
    }
}

}  // namespace
}  // namespace vokta::session
