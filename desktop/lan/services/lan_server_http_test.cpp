// The server's own text rules: query parameters, the configured port, the phone's language and
// JSON string literals.
#include "desktop/lan/services/lan_server_http.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"

namespace vokta::lan_upload {
namespace {

TEST(LanServerHttp, QueryParametersAreDecodedByTheirOwnRules) {
    struct Case {
        const char* query;
        const char* name;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"t=abc", "t", "abc"},
        {"T=abc", "t", std::nullopt},
        {"t", "t", std::nullopt},
        {"x&t=1", "t", "1"},
        {"t=", "t", ""},
        {"t=1&t=2", "t", "1"},
        {"name=a%2Bb", "name", "a+b"},
        {"name=a+b", "name", "a b"},
        {"name=50%", "name", "50%"},
        {"name=%zz%4", "name", "%zz%4"},
        {"name=%e6%88%aa", "name", "\xE6\x88\xAA"},
        {"name=%FF", "name", "\xEF\xBF\xBD"},
        {"name=a=b", "name", "a=b"},
        {"%74=1", "t", std::nullopt},
        {"", "t", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(query_param(c.query, c.name), c.value) << c.query;
}

TEST(LanServerHttp, TheTargetSplitsAtTheFirstQuestionMark) {
    const auto split = split_target("/api/ping?t=a?b");
    EXPECT_EQ(split.path, "/api/ping");
    EXPECT_EQ(split.query, "t=a?b");
    EXPECT_EQ(split_target("/").query, "");
}

TEST(LanServerHttp, TheConfiguredPort) {
    struct Case {
        std::optional<std::string> value;
        std::uint16_t port;
    };
    const Case cases[] = {
        {" 9000 ", 9000},
        {"+9000", 9000},
        {"\t9000\n", 9000},
        {"-1", 8421},
        {"70000", 8421},
        {"9000a", 8421},
        {"", 8421},
        {"+", 8421},
        {std::nullopt, 8421},
        {"0", 0},
        {"65535", 65535},
        {"\xFF", 8421},
        {"99999999999999999999", 8421},
    };
    for (const Case& c : cases) EXPECT_EQ(configured_port(c.value), c.port) << c.value.value_or("(unset)");
}

TEST(LanServerHttp, TheLanguageIsChineseWheneverZhAppears) {
    EXPECT_EQ(upload_language(std::nullopt), "en-US");
    EXPECT_EQ(upload_language("fr-FR,fr;q=0.9,zh;q=0.5"), "zh-CN");
    EXPECT_EQ(upload_language("EN-US"), "en-US");
    EXPECT_EQ(upload_language("ZH-TW"), "zh-CN");
    EXPECT_EQ(upload_language("z"), "en-US");
}

TEST(LanServerHttp, JsonQuoteGivesALiteralThatReadsBack) {
    EXPECT_EQ(json_quote("a\"b\\c\t\n\r\x01\x1f"), R"("a\"b\\c\t\n\r\u0001\u001f")");
    EXPECT_EQ(json_quote("截图/é"), "\"截图/é\"");
    for (const std::string text : {"plain", "quote\"", "ctl\x02\x7f", "\xE4\xB8\xAD"}) {
        const auto parsed = json::parse(json_quote(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, text);
    }
    EXPECT_EQ(error_body("x\"y"), R"({"ok":false,"code":"x\"y"})");
}

TEST(LanServerHttp, SecretsCompareWhole) {
    EXPECT_TRUE(same_secret("abc", "abc"));
    EXPECT_FALSE(same_secret("abc", "abd"));
    EXPECT_FALSE(same_secret("abc", "ab"));
    EXPECT_TRUE(same_secret("", ""));
}

}  // namespace
}  // namespace vokta::lan_upload
