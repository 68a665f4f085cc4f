// The template and share-code records as the service sends them, and the
// catalogue's paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/decode_json.hpp"
#include "core/api/profile_templates.hpp"
#include "core/api/record_test_support.hpp"
#include "core/api/share_codes.hpp"

namespace vokta::core::api {
namespace {

using ::testing::HasSubstr;

struct RecordCase {
    const char* text;
    const char* outcome;  // "decoded", or a part of the fault's text
};

TEST(CatalogueRecords, TemplateRecordsTakeDefaultsAndRefuseWhatIsOutOfRange) {
    const RecordCase summaries[] = {
        {R"({"slug":"s","minClientVersion":null,"unknown":{}})", "decoded"},
        {R"({"title":"t"})", "missing field `slug`"},
        {R"({"slug":"s","title":null})", "invalid type: null, expected a string"},
        {R"({"slug":"s","tags":null})", "expected a sequence"},
        {R"({"slug":"s","requiresVip":null})", "expected a boolean"},
        {R"({"slug":"s","assetCount":-1})", "expected u32"},
        {R"({"slug":"s","assetCount":4294967296})", "expected u32"},
        {R"({"slug":"s","sortOrder":2147483648})", "expected i32"},
        {R"({"slug":"s","sortOrder":-5})", "decoded"},
        {R"({"slug":"s","slug":"t"})", "duplicate field `slug`"},
        {R"(7)", "expected struct ProfileTemplateSummary"},
    };
    for (const RecordCase& c : summaries) {
        EXPECT_THAT(testing::decode_outcome<ProfileTemplateSummary>(c.text), HasSubstr(c.outcome)) << c.text;
    }
    const RecordCase details[] = {
        {R"({"slug":"s","previewConfigData":null})", "decoded"},
        {R"({"slug":"s","assets":[{"contentType":"image/png"}]})", "missing field `assetKey`"},
        {R"({"slug":"s","assets":[1]})", "expected struct ProfileTemplateAsset"},
        {R"({"slug":"s","assets":[{"assetKey":"a","width":-2}]})", "expected u32"},
        {R"({"slug":"s","previewConfigData":{"scenes":[{}]}})", "missing field `id`"},
        {R"("s")", "expected struct ProfileTemplateDetail"},
    };
    for (const RecordCase& c : details) {
        EXPECT_THAT(testing::decode_outcome<ProfileTemplateDetail>(c.text), HasSubstr(c.outcome)) << c.text;
    }

    const auto detail = client::decode_json<ProfileTemplateDetail>(
        R"({"slug":"fps","sortOrder":-5,"previewConfigData":{"name":"p"},)"
        R"("assets":[{"assetKey":"cover","width":640,"x":0}]})");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->slug, "fps");
    EXPECT_EQ(detail->sort_order, -5);
    ASSERT_TRUE(detail->preview_config_data);
    EXPECT_EQ(detail->preview_config_data->name, "p");
    ASSERT_EQ(detail->assets.size(), 1u);
    EXPECT_EQ(detail->assets[0].width, 640u);
    const auto bare = client::decode_json<ProfileTemplateDetail>(R"({"slug":"b"})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->preview_config_data);
    EXPECT_TRUE(bare->assets.empty());
}

TEST(CatalogueRecords, RedeemCountsAreAsWideAsEachRecordSays) {
    struct Pair {
        const char* text;
        const char* share_code;
        const char* redemption;
    };
    const Pair cases[] = {
        {R"({"code":"c","redeemCount":5000000000})", "decoded", "expected u32"},
        {R"({"code":"c","redeemCount":4294967295})", "decoded", "decoded"},
        {R"({"code":"c","redeemCount":-1})", "expected u64", "expected u32"},
        {R"({"code":"c","redeemCount":null})", "expected u64", "expected u32"},
        {R"({"codeGrouped":"c"})", "missing field `code`", "missing field `code`"},
        {R"({"code":"c","title":null})", "expected a string", "expected a string"},
        {R"({"code":"c","createdAt":null,"lastRedeemedAt":null,"sourceProfileId":null,"n":1})", "decoded", "decoded"},
        {R"({"code":"c","sourceProfileName":null})", "expected a string", "decoded"},
        {R"({"code":"c","code":"d"})", "duplicate field `code`", "duplicate field `code`"},
        {R"([])", "invalid length 0, expected struct ShareCode", "invalid length 0, expected struct ShareRedemption"},
        {R"(true)", "expected struct ShareCode", "expected struct ShareRedemption"},
    };
    for (const Pair& c : cases) {
        EXPECT_THAT(testing::decode_outcome<ShareCode>(c.text), HasSubstr(c.share_code)) << c.text;
        EXPECT_THAT(testing::decode_outcome<ShareRedemption>(c.text), HasSubstr(c.redemption)) << c.text;
    }
    const auto code = client::decode_json<ShareCode>(R"({"code":"c","redeemCount":5000000000})");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->redeem_count, 5'000'000'000u);
    EXPECT_THAT(testing::decode_outcome<std::vector<ShareCode>>(R"({"code":"c"})"), HasSubstr("expected a sequence"));
}

TEST(CatalogueRecords, CataloguePagesCarryTheFiltersThatArePresentEncoded) {
    struct PathCase {
        ProfileTemplateFilters filters;
        int page;
        const char* path;
    };
    const PathCase cases[] = {
        {{}, 1, "/profile-templates?pageSize=100&page=1"},
        {{.category = "fps", .q = "gun fight"}, 1, "/profile-templates?pageSize=100&page=1&category=fps&q=gun%20fight"},
        {{.category = "a", .locale = "fr", .channel = "pad", .q = "x"},
         12,
         "/profile-templates?pageSize=100&page=12&category=a&locale=fr&channel="
         "pad&q=x"},
        {{.locale = "", .q = "a&page=9=b"}, 2, "/profile-templates?pageSize=100&page=2&locale=&q=a%26page%3D9%3Db"},
        {{.q = "caf\xC3\xA9/?"}, 1, "/profile-templates?pageSize=100&page=1&q=caf%C3%A9%2F%3F"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(client::profile_templates_page_path(c.filters, c.page), c.path);
    }
}

}  // namespace
}  // namespace vokta::core::api
