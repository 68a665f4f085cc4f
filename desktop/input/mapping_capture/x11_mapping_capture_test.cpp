// The capture end to end on a private X server: the main window's page opens the mapping window,
// motion injected through XTest reaches the motion accumulator through the flush thread, and
// closing the mapping window runs its stop sequence once.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "common/json/decode.hpp"
#include "desktop/input/mapping_capture/mapping_native_capture.hpp"
#include "desktop/input/mapping_window/mapping_window.hpp"
#include "desktop/runtime_engine/webview/motion_accumulator.hpp"
#include "platform/window_shell/shell.hpp"
#include "platform/window_shell/testing/test_page.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::mapping_capture {
namespace {

namespace ws = platform::window_shell;
using namespace std::chrono_literals;
using vokta::testing::eventually;

constexpr std::uint32_t flush_hz = 60;

constexpr std::string_view page = R"HTML(<!doctype html>
<html><head><script type="module" src="/assets/open.js"></script></head><body></body></html>)HTML";

// Only the main window asks; the mapping window's page does nothing.
constexpr std::string_view script = R"JS(
const ipc = window.__VOKTA_IPC__;
if (ipc.metadata.windowLabel === "main") {
  await ipc.invoke("mapping_window_open", { args: { width: 640, height: 480 } });
}
)JS";

ws::ShellConfig shell_config() {
    ws::ShellConfig config;
    config.identifier = "com.example.mapping-capture-test";
    config.product_name = "Capture Test";
    ws::WindowConfig main;
    main.label = "main";
    main.width = 400;
    main.height = 300;
    config.windows = {main};
    config.assets = ws::testing::page_files({{"index.html", page}, {"assets/open.js", script}});
    config.content_security_policy = "default-src 'self'";
    return config;
}

TEST(MappingCaptureOnX, MotionReachesTheAccumulatorAndClosingStopsOnce) {
    auto display = vokta::testing::display::XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error().text;
    vokta::testing::display::use_for_gtk(*display);
    auto tester = testing::x_injector::XInjector::open(display->name());
    ASSERT_TRUE(tester);

    // The accumulator as a running web-view engine sees it: every flush is taken.
    runtime_engine::webview::MotionAccumulator accumulator;
    accumulator.set_enabled(true);
    std::atomic<int> batches{0};
    CaptureServices services;
    services.desktops = [name = display->name()](platform::RawInputSink& sink) {
        return platform::x11_input::open_x11_input_desktop(sink, name);
    };
    services.accumulate_motion = [&](std::int64_t dx, std::int64_t dy, std::optional<MotionTrace>) {
        ++batches;
        return accumulator.accumulate_locked(dx, dy, std::nullopt, [] { return true; });
    };
    MappingNativeCapture capture(std::move(services), nullptr);

    std::vector<std::string> destroyed;
    int capture_releases = 0;
    std::jthread driver;
    std::optional<std::expected<void, std::string>> opened;
    int counted = 0;
    NativeCaptureStatus during;

    auto handler = [&](ws::AppHandle& app, ws::CommandCall call) -> bool {
        if (call.name != "mapping_window_open") {
            return false;
        }
        const auto& payload = *call.payload.json();
        auto args = json::decode<mapping_window::MappingWindowOpenArgs>(payload["args"]);
        driver = std::jthread([&app, &tester, &capture, &accumulator, &batches, &opened, &counted, &during,
                               reply = call.reply, args = *args] {
            opened = mapping_window::open(app, args);
            reply.resolve("null");
            eventually([&] { return app.native_window("mapping").has_value(); });
            const auto window = app.native_window("mapping");
            if (window) {
                tester->focus(*window);
            }
            const auto started = capture.start(app, {"state2", std::nullopt, flush_hz, false});
            if (started && eventually([&] { return capture.status().raw_reg_owner_gen != 0; })) {
                batches = 0;
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (std::chrono::steady_clock::now() < until) {
                    tester->move_by(1, 0);
                    tester->move_by(-1, 0);
                    std::this_thread::sleep_for(1ms);
                }
                counted = batches.load();
                during = capture.status();
            }
            (void)mapping_window::close(app);
            eventually([&] { return !app.has_window("mapping"); });
            accumulator.clear_flush_pending();
            app.request_exit(0);
        });
        return true;
    };

    ws::ShellParts parts{shell_config(), nullptr, handler, {}, {}, {}};
    parts.on_window_destroyed = [&](ws::AppHandle& app, std::string_view label) {
        destroyed.emplace_back(label);
        mapping_window::DestroyedSteps steps;
        steps.release_mapping_capture = [&](std::string_view reason) {
            ++capture_releases;
            capture.force_release(reason);
        };
        mapping_window::on_window_destroyed(app, label, steps);
    };
    auto shell = ws::build_shell(std::move(parts));
    ASSERT_TRUE(shell) << shell.error().text;
    ws::AppHandle& app = (*shell)->handle();
    // A page that never asks must not hang the suite.
    std::optional<ws::testing::ExitGuard> guard(std::in_place, app, 90s);
    const int code = (*shell)->run([](ws::AppHandle&, ws::RunEvent) {});
    guard.reset();
    driver = {};

    EXPECT_EQ(code, 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(*opened) << opened->error();
    // About 120 ticks in 2 s; a loaded machine may run late, never far beyond the rate.
    EXPECT_GE(counted, 40) << "batches over 2 s at " << flush_hz << " Hz";
    EXPECT_LE(counted, 150);
    EXPECT_GT(during.rel_samples, 0u);
    EXPECT_EQ(during.mode, "state2");
    EXPECT_EQ(destroyed, std::vector<std::string>{"mapping"});
    EXPECT_EQ(capture_releases, 1);
    const auto after = capture.status();
    EXPECT_FALSE(after.active);
    EXPECT_EQ(after.last_force_release, "window-destroyed");
}

}  // namespace
}  // namespace vokta::mapping_capture
