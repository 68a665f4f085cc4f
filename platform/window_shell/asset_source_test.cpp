#include "platform/window_shell/asset_source.hpp"

#include <gtest/gtest.h>

#include <map>

#include "testing/case_names.hpp"

namespace vokta::platform::window_shell {
namespace {

class MapSource : public AssetSource {
public:
    explicit MapSource(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
        const auto found = files_.find(key);
        if (found == files_.end()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }

private:
    std::map<std::string, std::string, std::less<>> files_;
};

using Files = std::map<std::string, std::string, std::less<>>;

const MapSource kApp(Files{{"index.html", "entry"},
                           {"assets/app-1a2b.js", "script"},
                           {"about.html", "about page"},
                           {"docs/index.html", "docs entry"}});

struct RequestCase {
    const char* name;
    std::string_view path;
    std::string_view key;
    std::string_view mime;
    friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class ServeAsset : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ServeAsset, FindsTheFileOrFallsBackToTheEntryPage) {
    const auto served = serve_asset(kApp, GetParam().path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, GetParam().key);
    EXPECT_EQ(served->mime_type, GetParam().mime);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAsset,
    ::testing::Values(
        RequestCase{"Root", "/", "index.html", "text/html"}, RequestCase{"EmptyPath", "", "index.html", "text/html"},
        RequestCase{"EntryPageByName", "/index.html", "index.html", "text/html"},
        RequestCase{"QueryDropped", "/assets/app-1a2b.js?x", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{"FragmentDropped", "/assets/app-1a2b.js#frag", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{"TrailingSlashDropped", "/assets/app-1a2b.js/", "assets/app-1a2b.js", "text/javascript"},
        RequestCase{"HtmlExtensionAdded", "/about", "about.html", "text/html"},
        RequestCase{"FolderIndexPage", "/docs", "docs/index.html", "text/html"},
        RequestCase{"MissingFileGivesEntryPage", "/no/such/file.png", "index.html", "text/html"},
        RequestCase{"EscapeAttemptGivesEntryPage", "/../../etc/passwd", "index.html", "text/html"}),
    case_names::by_name);

TEST(ServeAssetWithoutEntryPage, FailsAsNotFound) {
    const MapSource empty(Files{{"assets/app.js", "x"}});
    EXPECT_FALSE(serve_asset(empty, "/missing"));
    EXPECT_TRUE(serve_asset(empty, "/assets/app.js"));
}

TEST(MimeType, FollowsTheExtension) {
    EXPECT_EQ(mime_type_for("assets/index-x.css"), "text/css");
    EXPECT_EQ(mime_type_for("icon.png"), "image/png");
    EXPECT_EQ(mime_type_for("a.dir/file"), "application/octet-stream");
    EXPECT_EQ(mime_type_for("LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace vokta::platform::window_shell
