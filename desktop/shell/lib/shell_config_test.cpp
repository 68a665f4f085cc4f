#include "desktop/shell/lib/shell_config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/log/testing.hpp"
#include "desktop/shell/lib/shell_grants.hpp"
#include "desktop/shell/lib/shell_start.hpp"

namespace vokta::lib {
namespace {

namespace ws = platform::window_shell;

std::shared_ptr<const AssetTable> web_app() { return {std::shared_ptr<void>(), &embedded_web_app()}; }

AppPaths paths() {
    return AppPaths{"/home/u/.config/com.merzo.vokta", "/home/u/.config/com.merzo.vokta/logs",
                    "/home/u/.config/com.merzo.vokta/diagnostics", "/home/u/.cache/com.merzo.vokta"};
}

TEST(ShellGrants, AllowTheDefaultSetsAndTheTitleBarOperationsInEveryAppWindow) {
    const auto keys = granted_operations();
    EXPECT_EQ(keys.size(), 106u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 106u);

    const ws::AccessControl access(shell_grants());
    for (const char* label : {"main", "mapping", "native-probe"}) {
        for (const char* key : {"plugin:window|start_dragging", "plugin:window|show", "plugin:webview|set_webview_zoom",
                                "plugin:opener|open_path", "plugin:event|listen"}) {
            EXPECT_TRUE(access.check_operation(key, label, true)) << key << " in " << label;
        }
        for (const char* key : {"plugin:window|set_always_on_top", "plugin:window|hide", "plugin:window|set_fullscreen",
                                "plugin:shell|execute"}) {
            EXPECT_EQ(access.check_operation(key, label, true).error(),
                      std::string("Command ") + key + " not allowed by ACL");
        }
    }
    EXPECT_FALSE(access.check_operation("plugin:window|show", "other-window", true));
    EXPECT_FALSE(access.check_operation("plugin:window|show", "main", false));
}

TEST(ShellConfig, DescribesTheHiddenUndecoratedMainWindow) {
    const auto config = shell_config(paths(), web_app());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->identifier, "com.merzo.vokta");
    EXPECT_EQ(config->product_name, "Vokta");
    EXPECT_EQ(config->version, "0.10.3100");
    ASSERT_EQ(config->windows.size(), 1u);
    const auto& main = config->windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Vokta");
    EXPECT_EQ(std::pair(main.width, main.height), std::pair(1280, 820));
    EXPECT_EQ(main.min_width, 1200);
    EXPECT_EQ(main.min_height, 680);
    EXPECT_FALSE(main.visible);
    EXPECT_FALSE(main.decorations);
    EXPECT_TRUE(main.center);
    EXPECT_EQ(main.background_color.red, 14);
    EXPECT_EQ(main.background_color.green, 15);
    EXPECT_EQ(main.background_color.blue, 18);
}

TEST(ShellConfig, ThePagePolicyAllowsOnlyTheAppsOwnScriptsAndLocalStreams) {
    const auto config = shell_config(paths(), web_app());
    ASSERT_TRUE(config);
    const std::string& policy = config->content_security_policy.value();
    const auto hashes = embedded_web_app().script_hashes("index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].rfind("'sha256-", 0), 0u);
    for (const std::string& part :
         std::vector<std::string>{"default-src 'self'", "script-src 'self' " + hashes[0], "object-src 'none'",
                                  "base-uri 'none'", "connect-src 'self' ws://127.0.0.1:*"}) {
        EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
    }
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
}

TEST(ShellConfig, TheOpenerTakesWebLinksAndOnlyTheAppsOwnFolders) {
    const auto config = shell_config(paths(), web_app());
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->opener.check_url("https://example.org"));
    EXPECT_TRUE(config->opener.check_url("mailto:help@example.org"));
    EXPECT_FALSE(config->opener.check_url("file:///home/u/.config/com.merzo.vokta/logs/vokta.log"));
    EXPECT_TRUE(config->opener.check_path("/home/u/.config/com.merzo.vokta/logs/vokta.2025-01-01.log"));
    EXPECT_TRUE(config->opener.check_path("/home/u/.config/com.merzo.vokta/diagnostics/export-1.json"));
    EXPECT_FALSE(config->opener.check_path("/home/u/.ssh/id_ed25519"));
    EXPECT_FALSE(config->opener.check_path("/home/u/.config/com.merzo.vokta/logs/../../../.bashrc"));
    // The data folder is shown itself; the files in it beyond the logs are not opened.
    EXPECT_TRUE(config->opener.check_path("/home/u/.config/com.merzo.vokta"));
    EXPECT_TRUE(config->opener.check_path("/home/u/.config/com.merzo.vokta/logs/.."));
    EXPECT_FALSE(config->opener.check_path("/home/u/.config/com.merzo.vokta/cursor-link-trust.json"));
    EXPECT_FALSE(config->opener.check_path("/home/u/.config"));
    EXPECT_EQ(config->app_data_directory, std::filesystem::path("/home/u/.config/com.merzo.vokta"));
}

TEST(ShellConfig, AMalformedVersionIsAFatalConfigurationError) {
    for (const char* good : {"0.10.3100", "1.0.0-beta.2", "1.0.0+build.7", "1.2.3-rc.1+x"}) {
        EXPECT_TRUE(is_semantic_version(good)) << good;
    }
    for (const char* bad : {"0.10", "0.10.3100.1", "01.2.3", "1.2.x", "", "1.2.3-", "1..3"}) {
        EXPECT_FALSE(is_semantic_version(bad)) << bad;
    }
    const auto failed = build_config_on_start_thread([] { return shell_config(paths(), web_app(), "0.10"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "invalid version text `0.10`");
    EXPECT_TRUE(build_config_on_start_thread([] { return shell_config(paths(), web_app()); }));
}

// A build that throws on its thread would abort the process; it ends as the same fatal
// configuration error instead, logged with what was thrown.
TEST(ShellConfig, AThrowingBuildIsAFatalConfigurationError) {
    struct Case {
        const char* name;
        std::function<std::expected<ws::ShellConfig, std::string>()> build;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"standard exception",
         []() -> std::expected<ws::ShellConfig, std::string> { throw std::length_error("asset table too large"); },
         "asset table too large"},
        {"anything else", []() -> std::expected<ws::ShellConfig, std::string> { throw 7; }, "unknown exception"},
    };
    for (const Case& c : cases) {
        log::testing::CapturedLog captured;
        const auto failed = build_config_on_start_thread(c.build);
        ASSERT_FALSE(failed) << c.name;
        EXPECT_EQ(failed.error(), c.error) << c.name;
        const auto logged = captured.find("generated configuration threw during creation");
        ASSERT_TRUE(logged) << c.name;
        EXPECT_EQ(logged->level, log::Level::Error) << c.name;
        EXPECT_EQ(logged->field("error"), c.error) << c.name;
    }
}

}  // namespace
}  // namespace vokta::lib
