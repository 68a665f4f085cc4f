#include "core/api/request.hpp"

#include <gtest/gtest.h>

#include "core/api/transport.hpp"

namespace vokta::core::api {
namespace {

TEST(EncodeComponent, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c :
         {Case{"abc-XYZ-019", "abc-XYZ-019"}, Case{"", ""}, Case{"a b", "a%20b"}, Case{"a/b?c", "a%2Fb%3Fc"},
          Case{"&=%+", "%26%3D%25%2B"}, Case{"._~", "._~"}, Case{"\u00e9", "%C3%A9"}}) {
        EXPECT_EQ(client::encode_component(c.in), c.out) << c.in;
    }
}

TEST(SignatureTemplates, MatchSegmentForSegment) {
    const std::vector<std::string> templates = default_signature_templates();
    struct Case {
        std::string path;
        bool bound;
    };
    for (const Case& c :
         {Case{"/profiles/p1/runtime-config", true}, Case{"/profiles/p1/runtime-config/", true},
          Case{"/profiles/p1/runtime-config?v=2", true}, Case{"/profiles//runtime-config", true},
          Case{"/profiles", false}, Case{"/profiles/p1", false}, Case{"/profiles/p1/runtime-config/x", false},
          Case{"/Profiles/p1/runtime-config", false}, Case{"/feedback/logs", true}, Case{"/auth/me", false}}) {
        EXPECT_EQ(client::is_signature_bound(c.path, templates), c.bound) << c.path;
    }
}

TEST(BasePath, IsThePathAfterTheOriginWithoutTrailingSlashes) {
    struct Case {
        std::string url;
        std::string path;
    };
    for (const Case& c :
         {Case{"https://api.example.test/api/v1", "/api/v1"}, Case{"https://api.example.test/api/v1//", "/api/v1"},
          Case{"https://api.example.test", ""}, Case{"no scheme/here", ""}}) {
        EXPECT_EQ(client::base_path(c.url), c.path) << c.url;
    }
}

TEST(TransportText, DropsTheQueriesOfUrlsItNames) {
    EXPECT_EQ(
        transport::without_url_queries("redirect to https://h.test/a?token=s3cret#f refused; see http://x.test/?q"),
        "redirect to https://h.test/a refused; see http://x.test/");
    EXPECT_EQ(transport::without_url_queries("Could not resolve host: h.test"), "Could not resolve host: h.test");
}

}  // namespace
}  // namespace vokta::core::api
