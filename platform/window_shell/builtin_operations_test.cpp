#include "platform/window_shell/builtin_operations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform::window_shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingTarget : public BuiltinTarget {
public:
    RecordingTarget() {
        config.product_name = "Vokta";
        config.version = "0.10.3100";
        config.identifier = "com.merzo.vokta";
        config.opener = OpenerScope({"https://*"}, {"/var/empty/vokta-logs"});
    }
    const ShellConfig& shell_config() const override { return config; }
    EventHub& event_hub() override { return hub; }
    Result<void> window_action(std::string_view label, WindowAction action) override {
        actions.emplace_back(std::string(label), action);
        return {};
    }
    Result<json::Value> window_query(std::string_view label, WindowQuery) override {
        if (label == "gone") {
            return std::unexpected(Error{0, "window not found: gone"});
        }
        return json::Value(true);
    }
    Result<void> set_window_title(std::string_view, std::string_view title) override {
        titles.emplace_back(title);
        return {};
    }
    Result<void> set_zoom(std::string_view, double factor) override {
        zooms.push_back(factor);
        return {};
    }
    Result<void> deliver_event(std::string_view event, std::optional<std::string_view> to,
                               std::string payload) override {
        events.push_back(std::string(event) + "@" + std::string(to.value_or("*")) + "=" + payload);
        return {};
    }
    Result<void> open_with_default_handler(std::string_view uri) override {
        opened.emplace_back(uri);
        return {};
    }

    ShellConfig config;
    EventHub hub;
    std::vector<std::pair<std::string, WindowAction>> actions;
    std::vector<std::string> titles, events, opened;
    std::vector<double> zooms;
};

json::Value args(std::string_view text) { return *json::parse(text); }

TEST(BuiltinOperations, WindowOperationsTargetTheLabelOrTheCaller) {
    RecordingTarget target;
    EXPECT_TRUE(run_builtin(target, "plugin:window|show", args("{}"), "main"));
    EXPECT_TRUE(run_builtin(target, "plugin:window|start_dragging", args(R"({"label":"mapping"})"), "main"));
    EXPECT_TRUE(run_builtin(target, "plugin:window|internal_toggle_maximize", args("{}"), "main"));
    EXPECT_THAT(target.actions,
                ElementsAre(std::pair<std::string, WindowAction>{"main", WindowAction::Show},
                            std::pair<std::string, WindowAction>{"mapping", WindowAction::StartDragging},
                            std::pair<std::string, WindowAction>{"main", WindowAction::ToggleMaximize}));
    EXPECT_EQ(*run_builtin(target, "plugin:window|is_visible", args("{}"), "main"), json::Value(true));
    EXPECT_EQ(run_builtin(target, "plugin:window|is_visible", args(R"({"label":"gone"})"), "main").error(),
              json::Value("window not found: gone"));
    EXPECT_EQ(run_builtin(target, "plugin:window|set_title", args("{}"), "main").error(),
              json::Value("plugin:window|set_title needs the string argument `value`"));
    EXPECT_TRUE(run_builtin(target, "plugin:window|set_title", args(R"({"value":"T"})"), "main"));
    EXPECT_THAT(target.titles, ElementsAre("T"));
}

TEST(BuiltinOperations, AppAndZoomOperations) {
    RecordingTarget target;
    EXPECT_EQ(*run_builtin(target, "plugin:app|version", args("{}"), "main"), json::Value("0.10.3100"));
    EXPECT_EQ(*run_builtin(target, "plugin:app|name", args("{}"), "main"), json::Value("Vokta"));
    EXPECT_TRUE(run_builtin(target, "plugin:webview|set_webview_zoom", args(R"({"value":1.2})"), "main"));
    EXPECT_FALSE(run_builtin(target, "plugin:webview|set_webview_zoom", args(R"({"value":"big"})"), "main"));
    EXPECT_THAT(target.zooms, ElementsAre(1.2));
    EXPECT_EQ(run_builtin(target, "plugin:tray|new", args("{}"), "main").error(),
              json::Value("plugin:tray|new is not available on this platform"));
}

TEST(BuiltinOperations, EventsAreListenedForByTheCallerAndEmittedToAllOrOneLabel) {
    RecordingTarget target;
    const auto id = run_builtin(target, "plugin:event|listen",
                                args(R"({"event":"vokta://x","target":{"kind":"Any"},"handler":0})"), "main");
    ASSERT_TRUE(id);
    EXPECT_EQ(target.hub.route("vokta://x", "main").size(), 1u);
    EXPECT_TRUE(run_builtin(target, "plugin:event|unlisten",
                            args(R"({"event":"vokta://x","eventId":)" + id->dump() + "}"), "main"));
    EXPECT_TRUE(target.hub.route("vokta://x", std::nullopt).empty());

    EXPECT_TRUE(run_builtin(target, "plugin:event|emit", args(R"({"event":"e","payload":{"a":1}})"), "main"));
    EXPECT_TRUE(run_builtin(target, "plugin:event|emit_to",
                            args(R"({"event":"e","target":{"kind":"AnyLabel","label":"mapping"}})"), "main"));
    EXPECT_THAT(target.events, ElementsAre("e@*={\"a\":1}", "e@mapping=null"));
}

TEST(BuiltinOperations, ThePathServiceNamesOnlyTheAppDataFolder) {
    RecordingTarget target;
    const auto resolve = [&](std::string_view arguments) {
        return run_builtin(target, "plugin:path|resolve_directory", args(arguments), "main");
    };
    EXPECT_EQ(resolve(R"({"directory":14})").error(),
              json::Value("plugin:path|resolve_directory cannot name directory 14 on this platform"))
        << "without a data folder";
    target.config.app_data_directory = "/home/u/.config/com.merzo.vokta";
    EXPECT_EQ(*resolve(R"({"directory":14})"), json::Value("/home/u/.config/com.merzo.vokta"));
    EXPECT_EQ(*resolve(R"({"directory":14,"path":"logs"})"), json::Value("/home/u/.config/com.merzo.vokta/logs"));
    EXPECT_EQ(resolve(R"({"directory":4})").error(),
              json::Value("plugin:path|resolve_directory cannot name directory 4 on this platform"));
    EXPECT_EQ(resolve(R"({"directory":"14"})").error(),
              json::Value("plugin:path|resolve_directory needs the integer argument `directory`"));
    EXPECT_EQ(run_builtin(target, "plugin:path|join", args("{}"), "main").error(),
              json::Value("plugin:path|join is not available on this platform"));
}

TEST(BuiltinOperations, TheOpenerChecksItsScopeBeforeOpening) {
    RecordingTarget target;
    EXPECT_TRUE(run_builtin(target, "plugin:opener|open_url", args(R"({"url":"https://example.org"})"), "main"));
    EXPECT_EQ(run_builtin(target, "plugin:opener|open_url", args(R"({"url":"file:///etc/passwd"})"), "main").error(),
              json::Value("url not allowed by the opener scope: file:///etc/passwd"));
    EXPECT_EQ(run_builtin(target, "plugin:opener|open_path", args(R"({"path":"/etc/passwd"})"), "main").error(),
              json::Value("path not allowed by the opener scope: /etc/passwd"));
    EXPECT_TRUE(run_builtin(target, "plugin:opener|reveal_item_in_dir",
                            args(R"({"paths":["/var/empty/vokta-logs/vokta.log"]})"), "main"));
    EXPECT_THAT(target.opened, ElementsAre("https://example.org", "file:///var/empty/vokta-logs"));
}

// The opener is handed the URI of the file the scope checked: escapes in a name stay part of the
// name, and symbolic links and ".." are resolved the way the system resolves them.
TEST(BuiltinOperations, TheOpenerOpensTheVeryFileItChecked) {
    namespace fs = std::filesystem;
    const linux_backend::ScratchFolder scratch;
    const fs::path base = fs::canonical(scratch.path());
    const fs::path logs = base / "logs";
    fs::create_directories(logs / "a" / "b");
    fs::create_directories(base / "private");
    std::ofstream(base / "private" / "secret") << "x";
    for (const char* name : {"run#2.log", "what?.log", "100%.log"}) {
        std::ofstream(logs / name) << "x";
    }
    fs::create_symlink(base / "private" / "secret", logs / "link-out");
    fs::create_symlink(logs / "a" / "b", logs / "nested");

    struct Case {
        std::string_view what;
        std::string_view op;
        fs::path path;
        std::string uri;  // empty: refused
    };
    const std::string in_logs = "file://" + logs.string();
    const std::vector<Case> cases{
        {"encoded dots", "open_path", logs / "%2e%2e" / "%2e%2e" / "private" / "secret",
         in_logs + "/%252e%252e/%252e%252e/private/secret"},
        {"encoded slash", "open_path", logs / "..%2f..%2fprivate%2fsecret",
         in_logs + "/..%252f..%252fprivate%252fsecret"},
        {"# in a name", "open_path", logs / "run#2.log", in_logs + "/run%232.log"},
        {"? in a name", "open_path", logs / "what?.log", in_logs + "/what%3F.log"},
        {"% in a name", "open_path", logs / "100%.log", in_logs + "/100%25.log"},
        {"a link out of the scope", "open_path", logs / "link-out", ""},
        {"a link out of the scope", "reveal_item_in_dir", logs / "link-out", ""},
        {".. after a link", "open_path", logs / "nested" / ".." / ".." / "private" / "secret",
         in_logs + "/private/secret"},
        {"the root itself", "reveal_item_in_dir", logs, in_logs},
    };
    for (const auto& c : cases) {
        RecordingTarget target;
        target.config.opener = OpenerScope({}, {logs});
        const std::string key = "plugin:opener|" + std::string(c.op);
        const json::Value arg = c.op == "open_path" ? json::Value{{"path", c.path.string()}}
                                                    : json::Value{{"paths", json::Value::array({c.path.string()})}};
        const auto result = run_builtin(target, key, arg, "main");
        if (c.uri.empty()) {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(result.error(), json::Value("path not allowed by the opener scope: " + c.path.string()))
                << c.what;
            EXPECT_THAT(target.opened, IsEmpty()) << c.what;
        } else {
            EXPECT_TRUE(result) << c.what;
            EXPECT_THAT(target.opened, ElementsAre(c.uri)) << c.what;
        }
    }
}

}  // namespace
}  // namespace vokta::platform::window_shell
