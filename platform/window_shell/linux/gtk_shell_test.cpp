// The real shell on a private Xvfb display: a test page drives commands, built-in operations
// and events through the bridge and reports what it saw.
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/window_shell/linux/asset_scheme.hpp"
#include "platform/window_shell/shell.hpp"
#include "platform/linux/scratch_folder.hpp"
#include "platform/window_shell/testing/test_page.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/x_injector/x_injector.hpp"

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

ShellConfig test_config(std::string_view script = kScript, bool visible = false) {
    ShellConfig config;
    config.identifier = "com.example.shell-test";
    config.product_name = "Shell Test";
    config.version = "1.2.3";
    config.windows = {window("main", visible)};
    config.assets = testing::page_files({{"index.html", kIndex}, {"assets/test.js", script}});
    config.content_security_policy = "default-src 'self'; object-src 'none'; base-uri 'none'";
    std::vector<Grant> grants;
    for (const char* key :
         {"plugin:window|show", "plugin:window|is_visible", "plugin:window|inner_size", "plugin:window|start_dragging",
          "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"}) {
        grants.push_back(Grant{key, {"main", "mapping"}, true});
    }
    config.access = AccessControl(std::move(grants));
    return config;
}

// GTK keeps the display it opened first for the whole process, so every test of the suite shares
// one X server, kept until the process ends.
class GtkShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (display_) {
            return;
        }
        auto display = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(display) << display.error().text;
        display_.emplace(std::move(*display));
        vokta::testing::display::use_for_gtk(*display_);
        ::setenv("GTK_USE_PORTAL", "0", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
    }
    void SetUp() override {
        ASSERT_TRUE(display_);
        data_ = scratch_.path() / "data";
    }

    static inline std::optional<vokta::testing::display::XvfbDisplay> display_;
    const linux_backend::ScratchFolder scratch_;
    std::filesystem::path data_;
};

// The command calls of a test page, for the thread that plays the user meanwhile.
class PageCalls {
public:
    void add(const std::string& name, json::Value payload) {
        {
            std::lock_guard lock(mutex_);
            calls_[name].push_back(std::move(payload));
        }
        changed_.notify_all();
    }
    // Once nothing more will come: waiting ends at once.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    // The payload of the `nth` (from 1) call `name`, once it has come.
    std::optional<json::Value> await(const std::string& name, std::size_t nth = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return closed_ || calls_[name].size() >= nth; });
        if (calls_[name].size() < nth) {
            return std::nullopt;
        }
        return calls_[name][nth - 1];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<json::Value>> calls_;
    bool closed_ = false;
};

using Driver = std::function<void(AppHandle&, vokta::testing::x_injector::XInjector&, PageCalls&)>;

// Runs the shell with the test page until `drive` is done: it starts on a thread of its own once
// the page has called "ready", with the page's window shown and focused.
void run_driven(ShellConfig config, const std::string& display, const Driver& drive) {
    PageCalls calls;
    std::jthread driver;
    auto handler = [&](AppHandle& app, CommandCall call) -> bool {
        call.reply.resolve("null");
        const json::Value* payload = call.payload.json();
        calls.add(call.name, payload != nullptr ? *payload : json::Value());
        if (call.name == "ready" && !driver.joinable()) {
            driver = std::jthread([&calls, &display, &drive, shell = &app] {
                auto x = vokta::testing::x_injector::XInjector::open(display);
                EXPECT_TRUE(x) << display;
                const auto xid = shell->native_window("main");
                EXPECT_TRUE(xid);
                if (x && xid) {
                    x->focus(*xid);
                    EXPECT_TRUE(vokta::testing::eventually([&] { return x->focused() == *xid; }));
                    drive(*shell, *x, calls);
                }
                shell->request_exit(0);
            });
        }
        return true;
    };
    auto shell = build_shell(ShellParts{std::move(config), nullptr, handler, nullptr, {}, {}});
    ASSERT_TRUE(shell) << shell.error().text;
    AppHandle& app = (*shell)->handle();
    std::optional<testing::ExitGuard> guard(std::in_place, app, std::chrono::seconds(120));
    EXPECT_EQ((*shell)->run(nullptr), 0) << "the driver never finished";
    guard.reset();
    calls.close();
    if (driver.joinable()) {
        driver.join();  // before the shell it drives goes away
    }
}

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
    std::vector<std::string> shown;
    auto shell = build_shell(ShellParts{std::move(config),
                                        nullptr,
                                        handler,
                                        [&](AppHandle&) { setup_ran_before_ready = run_events.empty(); },
                                        {},
                                        [&](AppHandle&, std::string_view label) { shown.emplace_back(label); }});
    ASSERT_TRUE(shell) << shell.error().text;
    AppHandle& app = (*shell)->handle();
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_FALSE(app.is_window_visible("main").value_or(true));

    std::optional<testing::ExitGuard> guard(std::in_place, app, std::chrono::seconds(90));
    const int code = (*shell)->run([&](AppHandle&, RunEvent event) { run_events.push_back(event); });
    guard.reset();

    EXPECT_EQ(code, 7);
    EXPECT_TRUE(setup_ran_before_ready);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "main"), 1) << "the hidden main window was shown once by its page";
    EXPECT_EQ(run_events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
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
    EXPECT_EQ(json::to_string(main["order"]), R"(["pong","slow"])") << "a slow answer must not hold up the main loop";
    EXPECT_EQ(json::to_string(main["got"]),
              R"(["vokta://mapping-ready:{\"from\":\"mapping\"}","vokta://to-all:1","vokta://to-main:2"])");

    const json::Value& mapping = reports["mapping"];
    EXPECT_EQ(mapping["label"], "mapping");
    EXPECT_EQ(json::to_string(mapping["got"]), R"(["vokta://to-all:1","vokta://to-mapping:3"])");

    EXPECT_FALSE(app.is_window_visible("main")) << "after the loop every operation fails";
}

using vokta::testing::eventually;
using vokta::testing::x_injector::XInjector;
using Position = std::pair<int, int>;

// The whole page is a drag region; its presses and keys are told to the test.
constexpr std::string_view kDragScript = R"JS(
const ipc = window.__VOKTA_IPC__;
for (const element of [document.documentElement, document.body]) element.setAttribute("data-vokta-drag-region", "");
document.addEventListener("mousedown", () => ipc.invoke("pressed", {}));
document.addEventListener("keydown", () => ipc.invoke("key", {}));
await ipc.invoke("ready", {});
)JS";

// Without a window manager GTK moves the window itself, from the press the move starts with.
TEST_F(GtkShellTest, AMoveFollowsThePointerOnlyWhileItsPressIsHeld) {
    struct Case {
        const char* what;
        bool held;    // the button stays down while the pointer moves
        int press_x;  // far apart, so that no press is the second of a double click
    };
    run_driven(test_config(kDragScript, true), display_->name(), [](AppHandle& app, XInjector& x, PageCalls& calls) {
        const auto xid = *app.native_window("main");
        const auto position = [&]() -> Position {
            const auto window = x.describe(xid);
            return window ? Position{window->x, window->y} : Position{-1, -1};
        };
        // A key comes back from the page only after GTK has handled the pointer events before it.
        std::size_t keys = 0;
        const auto settled = [&] {
            x.tap(x.keycode("a"));
            return calls.await("key", ++keys).has_value();
        };
        std::size_t presses = 0;
        for (const Case& c : {Case{"a click", false, 60}, Case{"a held press", true, 360}}) {
            SCOPED_TRACE(c.what);
            const Position start = position();
            const Position at{start.first + c.press_x, start.second + 20};
            x.move_to(at.first, at.second);
            x.press(1);
            if (!c.held) {
                x.release(1);
            }
            ASSERT_TRUE(calls.await("pressed", ++presses));  // the page has asked for the move by now
            x.move_to(at.first + 90, at.second + 60);
            if (c.held) {
                x.release(1);
            }
            ASSERT_TRUE(settled());
            const Position moved = c.held ? Position{start.first + 90, start.second + 60} : start;
            EXPECT_EQ(position(), moved) << "with the pointer's first motion";
            x.move_to(at.first + 150, at.second + 100);
            ASSERT_TRUE(settled());
            EXPECT_EQ(position(), moved) << "once the button is up";
        }
    });
}

// GTK's critical warnings while it lives, each still printed as usual.
class GtkCriticals {
public:
    GtkCriticals()
        : id_(g_log_set_handler(
              "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
              &GtkCriticals::record, this)) {}
    ~GtkCriticals() { g_log_remove_handler("Gtk", id_); }
    GtkCriticals(const GtkCriticals&) = delete;
    GtkCriticals& operator=(const GtkCriticals&) = delete;

    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    static void record(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
        auto* self = static_cast<GtkCriticals*>(data);
        {
            std::lock_guard lock(self->mutex_);
            self->text_.append(message).push_back('\n');
        }
        g_log_default_handler(domain, level, message, nullptr);
    }

    guint id_;
    std::mutex mutex_;
    std::string text_;
};

// A file input; the names the user picks are told back.
constexpr std::string_view kChooserScript = R"JS(
const ipc = window.__VOKTA_IPC__;
const input = document.createElement("input");
input.type = "file";
document.body.append(input);
input.addEventListener("change", () => ipc.invoke("chosen", { names: [...input.files].map((f) => f.name) }));
const box = input.getBoundingClientRect();
await ipc.invoke("ready", { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) });
)JS";

// What GTK holds of the file chooser dialog whose X window is `chooser`, read on the shell's
// main thread.
struct ChooserView {
    bool shown = false;       // a mapped file chooser dialog of this process has that X window
    std::string entry;        // the text of its focused entry ("" without one)
    std::string choice;       // the file it takes as the choice now ("" for none)
    bool open_ready = false;  // its Open button takes a press
};

std::string describe(const ChooserView& view) {
    if (!view.shown) {
        return "no file chooser on its window";
    }
    return "the entry \"" + view.entry + "\", the choice \"" + view.choice + "\", the Open button " +
           (view.open_ready ? "ready" : "not ready");
}

// None when the main loop did not get to the look within 10 s.
std::optional<ChooserView> look_at_chooser(AppHandle& app, platform::WindowId chooser) {
    auto seen = std::make_shared<std::promise<ChooserView>>();
    auto future = seen->get_future();
    app.run_on_main_thread([seen, chooser] {
        ChooserView view;
        GList* windows = gtk_window_list_toplevels();
        for (GList* item = windows; item != nullptr; item = item->next) {
            GtkWidget* widget = GTK_WIDGET(item->data);
            GdkWindow* surface = gtk_widget_get_window(widget);
            if (!GTK_IS_FILE_CHOOSER_DIALOG(widget) || !gtk_widget_get_mapped(widget) || surface == nullptr ||
                static_cast<platform::WindowId>(gdk_x11_window_get_xid(surface)) != chooser) {
                continue;
            }
            view.shown = true;
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
            if (focus != nullptr && GTK_IS_ENTRY(focus)) {
                view.entry = gtk_entry_get_text(GTK_ENTRY(focus));
            }
            if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget))) {
                view.choice = file;
                g_free(file);
            }
            GtkWidget* open = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
            view.open_ready = open != nullptr && gtk_widget_is_sensitive(open);
        }
        g_list_free(windows);
        seen->set_value(std::move(view));
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        return std::nullopt;
    }
    return future.get();
}

TEST_F(GtkShellTest, APathTypedIntoTheFileChooserArrivesWhole) {
    std::filesystem::create_directories(data_);
    const auto picked = data_ / "picked.json";
    std::ofstream(picked) << "{}";
    GtkCriticals criticals;
    run_driven(
        test_config(kChooserScript, true), display_->name(), [&](AppHandle& app, XInjector& x, PageCalls& calls) {
            const auto xid = *app.native_window("main");
            const auto ready = calls.await("ready");
            const auto window = x.describe(xid);
            ASSERT_TRUE(ready && window);
            x.move_to(window->x + (*ready)["x"].get<int>(), window->y + (*ready)["y"].get<int>());
            x.click(1);
            std::optional<platform::WindowId> chooser;
            ASSERT_TRUE(eventually(
                [&] {
                    for (const auto& top : x.top_levels()) {
                        if (top.viewable && top.window != xid) {
                            chooser = top.window;
                        }
                    }
                    return chooser.has_value();
                },
                std::chrono::seconds(30)))
                << "a click on the input opens a file chooser";
            x.focus(*chooser);
            ASSERT_TRUE(eventually([&] { return x.focused() == *chooser; }));
        // Ctrl+L shows the location entry, and the path follows at once, as a quick hand types it.
            const unsigned control = x.keycode("Control_L");
            x.key_down(control);
            x.tap(x.keycode("l"));
            x.key_up(control);
            const std::string path = picked.string();
            x.type_text(path);
        // Return opens the path only once the chooser has taken all of it: GTK readies the Open
        // button a moment after the last key, and a Return before that does nothing.
            std::optional<ChooserView> view;
            const bool taken = eventually(
                [&] {
                    view = look_at_chooser(app, *chooser);
                    return view && view->shown && view->entry == path && view->choice == path && view->open_ready;
                },
                std::chrono::seconds(30), std::chrono::milliseconds(10));
            if (!taken) {
                ADD_FAILURE()
                    << "the file chooser never took the whole typed path with its Open button ready; it showed "
                    << (view ? describe(*view) : "nothing, its main loop did not answer");
                x.tap(x.keycode("Escape"));
                return;
            }
            const auto open = [&] {
                const auto top = x.describe(*chooser);
                return top && top->viewable;
            };
        // One Return only: a second one, once the chooser has closed, reaches the page's focused
        // input, which takes Enter as a click: that drops the choice before the page hears of it, or
        // opens a chooser that outlives the test.
            x.tap(x.keycode("Return"));
            EXPECT_TRUE(eventually([&] { return !open(); }, std::chrono::seconds(30)))
                << "the file chooser stayed open after Return on the path it had taken";
            if (open()) {
                x.tap(x.keycode("Escape"));
            }
            const auto chosen = calls.await("chosen");
            ASSERT_TRUE(chosen) << "the page never heard of a chosen file";
            EXPECT_EQ(json::to_string((*chosen)["names"]), R"(["picked.json"])");
        });
    EXPECT_EQ(criticals.text(), "");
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
