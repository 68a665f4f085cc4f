#include "desktop/shell/lib/asset_table.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vokta::lib {
namespace {

namespace ws = platform::window_shell;

std::string script_key() {
    for (const auto& entry : embedded_web_app().entries()) {
        if (entry.key.ends_with(".js")) {
            return std::string(entry.key);
        }
    }
    return {};
}

TEST(EmbeddedWebApp, HoldsTheBuiltFilesSortedUnderAssets) {
    const auto entries = embedded_web_app().entries();
    ASSERT_GE(entries.size(), 3u);  // entry page, script bundle, stylesheet
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key.front(), '/');
        if (i > 0) {
            EXPECT_LT(entries[i - 1].key, entries[i].key);
        }
        if (entries[i].key != "/index.html") {
            EXPECT_EQ(entries[i].key.rfind("/assets/", 0), 0u) << entries[i].key;
        }
    }
    const auto page = embedded_web_app().get("/index.html");
    ASSERT_TRUE(page);
    const std::string html(page->begin(), page->end());
    EXPECT_NE(html.find(script_key()), std::string::npos) << "the page loads the bundle";
    EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script";
}

TEST(EmbeddedWebApp, RequestsResolveToFilesOrTheEntryPage) {
    const std::string script = script_key();
    ASSERT_FALSE(script.empty());
    struct Case {
        std::string path;
        std::string key;
    };
    for (const auto& c : {Case{"/", "index.html"}, Case{"", "index.html"}, Case{script + "?x", script.substr(1)},
                          Case{"/profiles/42", "index.html"}}) {
        const auto served = ws::serve_asset(embedded_web_app(), c.path);
        ASSERT_TRUE(served) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
    }
    const auto bundle = ws::serve_asset(embedded_web_app(), script);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->mime_type, "text/javascript");
    EXPECT_EQ(std::string(bundle->bytes.begin(), bundle->bytes.end()), [&] {
        auto direct = embedded_web_app().get(script);
        return std::string(direct->begin(), direct->end());
    }());
}

TEST(AssetTable, AnEntryThatDoesNotDecompressCountsAsMissing) {
    static constexpr std::array<std::uint8_t, 5> kGarbage{0xff, 0x00, 0x12, 0x34, 0x56};
    static constexpr std::array<EmbeddedAsset, 2> kEntries{{
        {"/assets/broken.js", kGarbage.data(), kGarbage.size()},
        {"/index.html", kGarbage.data(), 0},
    }};
    const AssetTable table(kEntries, {});
    EXPECT_FALSE(table.get("/assets/broken.js"));
    EXPECT_FALSE(table.get("assets/broken.js"));
    EXPECT_FALSE(table.get("/missing"));
    EXPECT_TRUE(table.script_hashes("index.html").empty());
}

}  // namespace
}  // namespace vokta::lib
