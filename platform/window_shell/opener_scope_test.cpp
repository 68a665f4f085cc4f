#include "platform/window_shell/opener_scope.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform::window_shell {
namespace {

namespace fs = std::filesystem;

TEST(OpenerScope, OpensOnlyUrlsMatchingItsPatterns) {
    const OpenerScope scope({"mailto:*", "tel:*", "http://*", "https://*"}, {});
    struct Case {
        std::string_view url;
        bool allowed;
    };
    for (const auto& c : std::vector<Case>{{"https://example.org/help", true},
                                           {"http://example.org", true},
                                           {"HTTPS://example.org", true},
                                           {"mailto:someone@example.org", true},
                                           {"tel:+123", true},
                                           {"file:///etc/passwd", false},
                                           {"FILE:///etc/passwd", false},
                                           {"javascript:alert(1)", false},
                                           {"https://example.org/\nx", false},
                                           {"ftp://example.org", false},
                                           {"", false}}) {
        const auto result = scope.check_url(c.url);
        EXPECT_EQ(result.has_value(), c.allowed) << c.url;
        if (!c.allowed) {
            EXPECT_EQ(result.error(), "url not allowed by the opener scope: " + std::string(c.url));
        }
    }
}

TEST(OpenerScope, OpensOnlyPathsInsideItsFolders) {
    const linux_backend::ScratchFolder scratch;
    const fs::path logs = scratch.path() / "logs";
    const fs::path exports = scratch.path() / "diagnostics";
    const fs::path elsewhere = scratch.path() / "private";
    fs::create_directories(logs);
    fs::create_directories(exports);
    fs::create_directories(elsewhere);
    std::ofstream(logs / "vokta.log") << "x";
    std::ofstream(elsewhere / "secret") << "x";
    fs::create_symlink(elsewhere / "secret", logs / "link-out");
    const OpenerScope scope({}, {logs, exports});

    EXPECT_TRUE(scope.check_path(logs / "vokta.log"));
    EXPECT_TRUE(scope.check_path(logs));
    EXPECT_TRUE(scope.check_path(exports / "export-1.json"));  // need not exist yet
    EXPECT_FALSE(scope.check_path(elsewhere / "secret"));
    EXPECT_FALSE(scope.check_path(logs / ".." / "private" / "secret"));
    EXPECT_FALSE(scope.check_path(logs / "link-out"));  // a link that leads out
    EXPECT_FALSE(scope.check_path(scratch.path() / "logs-other"));
    EXPECT_FALSE(scope.check_path("logs/vokta.log"));  // relative
    EXPECT_EQ(scope.check_path("/etc/passwd").error(), "path not allowed by the opener scope: /etc/passwd");
}

// What is opened is the path the check resolved, so a link or ".." cannot mean one file to the
// check and another to the program that opens it.
TEST(OpenerScope, GivesThePathAsTheSystemResolvesIt) {
    const linux_backend::ScratchFolder scratch;
    const fs::path base = fs::canonical(scratch.path());
    const fs::path logs = base / "logs";
    fs::create_directories(logs / "a" / "b");
    std::ofstream(logs / "vokta.log") << "x";
    fs::create_symlink(logs / "a" / "b", logs / "nested");
    fs::create_symlink(logs / "vokta.log", logs / "latest.log");
    const OpenerScope scope({}, {logs / ""});
    struct Case {
        fs::path given, resolved;
    };
    for (const auto& c : std::vector<Case>{{logs / "latest.log", logs / "vokta.log"},
                                           {logs / "nested" / ".." / ".." / "vokta.log", logs / "vokta.log"},
                                           {logs / "." / "a" / "b" / "", logs / "a" / "b"},
                                           {logs / "%2e%2e" / "vokta.log", logs / "%2e%2e" / "vokta.log"},
                                           {logs / "", logs}}) {
        const auto result = scope.check_path(c.given);
        ASSERT_TRUE(result) << c.given;
        EXPECT_EQ(*result, c.resolved) << c.given;
    }
}

}  // namespace
}  // namespace vokta::platform::window_shell
