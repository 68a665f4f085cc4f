// The real shell on a private Xvfb display: a test page drives commands, built-in operations
// and events through the bridge and reports what it saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/window_shell/linux/asset_scheme.hpp"
#include "platform/window_shell/shell.hpp"
#include "platform/window_shell/testing/test_page.hpp"
#include "testing/display/xvfb.hpp"

namespace vokta::platform::window_shell {
namespace {

constexpr std::string_view kIndex = R"HTML(<!doctype html>
<html><head><title>test</title><script type="module" src="/assets/test.js"></script></head>
<body><script>window.inlineRan = true;</script></body></html>)HTML";

// Runs in both windows; each reports once it has seen the final event.
constexpr std::string_view kScript = R"JS(
const ipc = window.__VOKTA_IPC__;
const label = ipc.metadata.windowLabel;
const got = [];
const names = ["vokta://to-all", "vokta://to-main", "vokta://to-mapping", "vokta://mapping-ready"];
for (const name of names) await ipc.listen(name, (e) => got.push(e.event + ":" + JSON.stringify(e.payload)));
const r = { label, inline: window.inlineRan === true };
async function outcome(p) { try { return { ok: await p }; } catch (e) { return { err: e }; } }
await ipc.listen("vokta://done", async () => { r.got = got; await ipc.invoke("report", r); });
if (label === "main") {
  r.visibleBefore = await ipc.invoke("plugin:window|is_visible", {});
  r.show = await outcome(ipc.invoke("plugin:window|show", { label }));
  r.visibleAfter = await ipc.invoke("plugin:window|is_visible", {});
  r.size = await ipc.invoke("plugin:window|inner_size", {});
  r.notFound = await outcome(ipc.invoke("nope_nope_nope", {}));
  r.refused = await outcome(ipc.invoke("plugin:window|set_always_on_top", { value: true }));
  r.echo = await outcome(ipc.invoke("echo", { a: [1, "two"] }));
  r.bytes = await outcome(ipc.invoke("echo", new Uint8Array([1, 2, 3])));
  const order = [];
  const slow = ipc.invoke("slow", {}).then((v) => order.push(v));
  await ipc.invoke("ping", {}).then((v) => order.push(v));
  await slow;
  r.order = order;
  await ipc.invoke("open_mapping", {});
} else {
  await ipc.emitTo("main", "vokta://mapping-ready", { from: label });
  await ipc.invoke("mapping_ready", {});
}
)JS";

WindowConfig window(std::string label, bool visible) {
    WindowConfig config;
    config.label = std::move(label);
    config.title = "Shell Test";
    config.width = 1280;
    config.height = 820;
    config.min_width = 1200;
    config.min_height = 680;
    config.visible = visible;
    config.decorations = false;
    config.background_color = Rgba{14, 15, 18, 255};
    return config;
}

ShellConfig test_config() {
    ShellConfig config;
    config.identifier = "com.example.shell-test";
    config.product_name = "Shell Test";
    config.version = "1.2.3";
    config.windows = {window("main", false)};
    config.assets = testing::page_files({{"index.html", kIndex}, {"assets/test.js", kScript}});
    config.content_security_policy = "default-src 'self'; object-src 'none'; base-uri 'none'";
    std::vector<Grant> grants;
    for (const char* key : {"plugin:window|show", "plugin:window|is_visible", "plugin:window|inner_size",
                            "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                            "plugin:event|emit_to"}) {
        grants.push_back(Grant{key, {"main", "mapping"}, true});
    }
    config.access = AccessControl(std::move(grants));
    return config;
}

class GtkShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto display = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(display) << display.error().text;
        display_.emplace(std::move(*display));
        vokta::testing::display::use_for_gtk(*display_);
        data_ = std::filesystem::temp_directory_path() /
                ("vokta-shell-test-" + std::to_string(::getpid()));
    }
    void TearDown() override { std::filesystem::remove_all(data_); }

    std::optional<vokta::testing::display::XvfbDisplay> display_;
    std::filesystem::path data_;
};

TEST_F(GtkShellTest, ThePageDrivesCommandsOperationsAndEventsThroughTheBridge) {
    std::map<std::string, json::Value> reports;
    std::promise<void> ping_answered;
    std::jthread slow_worker;
    std::vector<RunEvent> run_events;
    bool setup_ran_before_ready = false;

    auto handler = [&](AppHandle& app, CommandCall call) -> bool {
        if (call.name == "echo") {
            if (const auto* bytes = call.payload.bytes()) {
                call.reply.reject_text("bytes:" + std::to_string(bytes->size()));
            } else {
                call.reply.resolve(json::to_string(*call.payload.json()));
            }
        } else if (call.name == "slow") {
            // Answers from another thread, only after a later call has been answered.
            slow_worker = std::jthread([reply = call.reply, done = ping_answered.get_future()]() mutable {
                done.wait();
                reply.resolve("\"slow\"");
            });
        } else if (call.name == "ping") {
            call.reply.resolve("\"pong\"");
            ping_answered.set_value();
        } else if (call.name == "open_mapping") {
            call.reply.resolve("null");
            EXPECT_TRUE(app.create_window(window("mapping", false)));
        } else if (call.name == "mapping_ready") {
            call.reply.resolve("null");
            EXPECT_TRUE(app.emit("vokta://to-all", "1"));
            EXPECT_TRUE(app.emit_to("main", "vokta://to-main", "2"));
            EXPECT_TRUE(app.emit_to("mapping", "vokta://to-mapping", "3"));
            EXPECT_FALSE(app.emit("vokta://to-all", "{not json"));
            EXPECT_TRUE(app.emit("vokta://done", "null"));
        } else if (call.name == "report") {
            call.reply.resolve("null");
            reports[call.window_label] = *call.payload.json();
            if (reports.size() == 2) {
                app.request_exit(7);
            }
        } else {
            return false;
        }
        return true;
    };

    ShellConfig config = test_config();
    config.data_directory = data_;
    auto shell = build_shell(ShellParts{std::move(config), nullptr, handler,
                                        [&](AppHandle&) { setup_ran_before_ready = run_events.empty(); }, {}});
    ASSERT_TRUE(shell) << shell.error().text;
    AppHandle& app = (*shell)->handle();
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_FALSE(app.is_window_visible("main").value_or(true));

    std::optional<testing::ExitGuard> guard(std::in_place, app, std::chrono::seconds(90));
    const int code = (*shell)->run([&](AppHandle&, RunEvent event) { run_events.push_back(event); });
    guard.reset();

    EXPECT_EQ(code, 7);
    EXPECT_TRUE(setup_ran_before_ready);
    EXPECT_EQ(run_events,
              (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
    ASSERT_EQ(reports.size(), 2u);

    const json::Value& main = reports["main"];
    EXPECT_EQ(main["label"], "main");
    EXPECT_EQ(main["inline"], false) << "the page policy must block inline scripts";
    EXPECT_EQ(main["visibleBefore"], false);
    EXPECT_EQ(main["show"], json::Value({{"ok", nullptr}}));
    EXPECT_EQ(main["visibleAfter"], true);
    EXPECT_GE(main["size"]["width"].get<int>(), 1200);
    EXPECT_GE(main["size"]["height"].get<int>(), 680);
    EXPECT_EQ(main["notFound"]["err"], "Command nope_nope_nope not found");
    EXPECT_EQ(main["refused"]["err"], "Command plugin:window|set_always_on_top not allowed by ACL");
    EXPECT_EQ(json::to_string(main["echo"]["ok"]), R"({"a":[1,"two"]})");
    EXPECT_EQ(main["bytes"]["err"], "bytes:3");
    EXPECT_EQ(json::to_string(main["order"]), R"(["pong","slow"])")
        << "a slow answer must not hold up the main loop";
    EXPECT_EQ(json::to_string(main["got"]),
              R"(["vokta://mapping-ready:{\"from\":\"mapping\"}","vokta://to-all:1","vokta://to-main:2"])");

    const json::Value& mapping = reports["mapping"];
    EXPECT_EQ(mapping["label"], "mapping");
    EXPECT_EQ(json::to_string(mapping["got"]), R"(["vokta://to-all:1","vokta://to-mapping:3"])");

    EXPECT_FALSE(app.is_window_visible("main")) << "after the loop every operation fails";
}

TEST(AppPage, OnlyTheAppsOwnOriginCounts) {
    EXPECT_TRUE(gtk::is_app_page("vokta://localhost/index.html"));
    EXPECT_TRUE(gtk::is_app_page("vokta://localhost"));
    EXPECT_FALSE(gtk::is_app_page("vokta://localhost.evil.example/index.html"));
    EXPECT_FALSE(gtk::is_app_page("https://example.org/"));
    EXPECT_FALSE(gtk::is_app_page("about:blank"));
}

}  // namespace
}  // namespace vokta::platform::window_shell
