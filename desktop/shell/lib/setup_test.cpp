#include "desktop/shell/lib/setup.hpp"
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "common/uuid.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/serial_status/serial_status.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/cursor_link_state.hpp"
#include "desktop/lan/services/lan_network_file.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/usb/devices/device_watcher.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "pal/fake_usb_backend.hpp"
#include "platform/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lib {
namespace {

using commands::testing::FakeApp;

TEST(Setup, LogsItsMilestonesSendsOneBootRecordAndStartsTheWatchdog) {
    log::testing::CapturedLog log;
    FakeApp app;
    app.main_visible = true;  // the page revealed itself: the watchdog stays quiet
    BootWatchdog watchdog(std::chrono::milliseconds(1));
    setup(app, SetupInputs{std::chrono::steady_clock::now(), nullptr}, watchdog);
    watchdog.cancel();

    std::vector<std::string> milestones;
    for (const auto& event : log.events()) {
        if (event.message.starts_with("boot: ")) {
            milestones.push_back(event.message);
        }
    }
    EXPECT_EQ(milestones, (std::vector<std::string>{"boot: setup hook entered", "boot: rejected devices loaded",
                                                    "boot: setup hook complete"}));
    // The list is there for the snapshots and the refresh command, on the store they read.
    const auto rejected = app.state().get<rejected_devices::RejectedDeviceState>();
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->store(), app.state().get<devices::RejectedDeviceStore>());
    rejected->shut_down();
    const auto complete = log.find("boot: setup hook complete");
    ASSERT_TRUE(complete);
    EXPECT_GE(std::stoull(*complete->field("total_ms")), std::stoull(*complete->field("setup_ms")));
    ASSERT_TRUE(log.find("boot: setup hook entered"));
    EXPECT_TRUE(log.find("boot: setup hook entered")->field("elapsed_ms"));

    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "vokta://diag");
    EXPECT_EQ(app.emitted[0].to, "*");
    const auto record = *json::parse(app.emitted[0].payload);
    EXPECT_EQ(record["code"], "core.boot");
    EXPECT_EQ(record["step"], "enumerate");
    EXPECT_EQ(record["severity"], "info");
    EXPECT_EQ(record["message"], "vokta started; core v0.10.3100 on linux");
    EXPECT_TRUE(record["device_platform_id"].is_null());
    EXPECT_TRUE(record["usb"].is_null());
    EXPECT_TRUE(common::is_uuid_v4(record["event_id"].get<std::string>()));
    EXPECT_EQ(app.show_calls, 0);
}

TEST(Setup, ManagesTheBridgeLinksAndTheDataRouteItWasGiven) {
    log::testing::CapturedLog log;
    FakeApp app;
    BootWatchdog watchdog(std::chrono::hours(1));
    const auto links = std::make_shared<serial_link::BridgeLinkRegistry>();
    const auto route = std::make_shared<esp32_route::Esp32RouteState>(links, nullptr);
    setup(app, SetupInputs{std::chrono::steady_clock::now(), links, route}, watchdog);
    EXPECT_EQ(app.state().get<serial_link::BridgeLinkRegistry>(), links);
    EXPECT_EQ(app.state().get<esp32_route::Esp32RouteState>(), route);
    EXPECT_TRUE(app.state().get<esp32_route::Esp32RouteControl>()) << "the connection intent reaches the route";
    const auto ready = log.find("boot: esp32 data route ready");
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->field("step_ms"));
    if (const auto watcher = app.state().get<devices::WatcherThread>()) watcher->stop();
}

// The bridge's diagnostics read the cursor link's own target rate, not the unlinked default.
TEST(Setup, TheSerialDiagnosticsReadTheCursorLinksTargetRate) {
    FakeApp app;
    BootWatchdog watchdog(std::chrono::hours(1));
    cursor_link::LinkServices services;
    services.bundled_app_version = [] { return std::string("1.0.0"); };
    const auto state = std::make_shared<cursor_link::CursorLinkState>();
    const auto phone_link = std::make_shared<cursor_link::CursorLink>(state, std::move(services));
    {
        const platform::ScopedEnvironment environment(
            std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"VOKTA_CURSOR_PORT", "0"}}));
        SetupInputs inputs{std::chrono::steady_clock::now(), nullptr};
        inputs.phone_link = phone_link;
        setup(app, inputs, watchdog);
    }
    const auto rate = app.state().get<serial_status::CursorTargetRate>();
    ASSERT_TRUE(rate) << "no cursor rate is managed: the diagnostics fall back to the unlinked rate";
    EXPECT_EQ(rate->cursor_target_hz(), state->cursor_target_hz());
    phone_link->stop_receiving();
    if (const auto watcher = app.state().get<devices::WatcherThread>()) watcher->stop();
    if (const auto rejected = app.state().get<rejected_devices::RejectedDeviceState>()) rejected->shut_down();
}

TEST(Setup, SelectsTheLanInterfaceFirstAndKeepsTheChoiceInTheAppDataFolder) {
    log::testing::CapturedLog log;
    FakeApp app;
    BootWatchdog watchdog(std::chrono::hours(1));
    vokta::testing::ScratchFolder folder;
    SetupInputs inputs{std::chrono::steady_clock::now(), nullptr};
    inputs.com_worker = std::make_shared<win_com::ComWorker>();
    inputs.lan_selection_file = folder.path() / "lan-network-selection.json";
    setup(app, inputs, watchdog);
    const auto selection = app.state().get<lan_network::LanSelectionState>();
    ASSERT_TRUE(selection);
    EXPECT_EQ(app.state().get<win_com::ComWorker>(), inputs.com_worker);
    // The scan's network list ran on the worker, which went on to take more jobs.
    EXPECT_GE(inputs.com_worker->jobs_queued(), 1U);
    if (const auto picked = lan_network::selected_candidate(*selection)) {
        EXPECT_EQ(lan_network::read_persisted_selection(inputs.lan_selection_file), picked->interface_id);
    }
    std::vector<std::string> milestones;
    for (const auto& event : log.events()) {
        if (event.message.starts_with("boot: ")) milestones.push_back(event.message);
    }
    ASSERT_GE(milestones.size(), 2U);
    EXPECT_EQ(milestones[1], "boot: lan interface selected");
    if (const auto watcher = app.state().get<devices::WatcherThread>()) watcher->stop();
    if (const auto rejected = app.state().get<rejected_devices::RejectedDeviceState>()) rejected->shut_down();
    inputs.com_worker->shut_down();
}

TEST(Setup, TheLanServerMilestoneFollowsTheRejectedDevicesAndOnlyAStart) {
    const platform::ScopedEnvironment environment(
        std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"VOKTA_LAN_PORT", "0"}}));
    const auto server = [] {
        return std::make_shared<lan_upload::LanServer>(std::make_shared<lan_upload::LanUploadState>(),
                                                       lan_upload::ServerServices{});
    };
    // A server that runs already cannot start again: its start fails as a taken port would.
    const auto running = server();
    ASSERT_TRUE(running->start(0, "127.0.0.1"));
    struct Case {
        const char* name;
        std::shared_ptr<lan_upload::LanServer> server;
        std::vector<std::string> milestones;
    };
    const Case cases[] = {
        {"started",
         server(),
         {"boot: setup hook entered", "boot: rejected devices loaded", "boot: lan-upload server started",
          "boot: setup hook complete"}},
        {"failed", running, {"boot: setup hook entered", "boot: rejected devices loaded", "boot: setup hook complete"}},
    };
    for (const Case& c : cases) {
        log::testing::CapturedLog log;
        FakeApp app;
        BootWatchdog watchdog(std::chrono::hours(1));
        SetupInputs inputs{std::chrono::steady_clock::now(), nullptr};
        inputs.lan_server = c.server;
        setup(app, inputs, watchdog);
        std::vector<std::string> milestones;
        for (const auto& event : log.events()) {
            if (event.message.starts_with("boot: ")) milestones.push_back(event.message);
        }
        EXPECT_EQ(milestones, c.milestones) << c.name;
        if (const auto started = log.find("boot: lan-upload server started")) {
            EXPECT_TRUE(started->field("step_ms")) << c.name;
            EXPECT_FALSE(started->field("elapsed_ms")) << c.name;
        }
        if (const auto watcher = app.state().get<devices::WatcherThread>()) watcher->stop();
        if (const auto rejected = app.state().get<rejected_devices::RejectedDeviceState>()) rejected->shut_down();
        c.server->stop();
    }
}

TEST(Setup, AFailedBootRecordIsIgnoredAndStartupGoesOn) {
    log::testing::CapturedLog log;
    FakeApp app;
    app.fail_emit = true;
    BootWatchdog watchdog(std::chrono::hours(1));
    setup(app, SetupInputs{std::chrono::steady_clock::now(), nullptr}, watchdog);
    EXPECT_TRUE(log.find("boot: setup hook complete"));
    EXPECT_FALSE(log.find_containing("emit diag event failed"));
}

TEST(Setup, StartsTheDeviceWatcherOnceTheUsbStateIsManaged) {
    struct Case {
        bool usb_state;
        bool watcher;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        FakeApp app;
        if (c.usb_state) {
            hid_session::SessionServices services;
            services.usb_backend = std::make_shared<vokta_pal::testing::FakeUsbBackend>();
            app.state().manage(std::make_shared<hid_session::HidSessionState>(std::move(services)));
        }
        BootWatchdog watchdog(std::chrono::hours(1));
        setup(app, SetupInputs{std::chrono::steady_clock::now(), nullptr}, watchdog);
        const auto watcher = app.state().get<devices::WatcherThread>();
        ASSERT_EQ(watcher != nullptr, c.watcher);
        if (!watcher) continue;
        // The first cycle always sends the snapshot; stopping ends the watcher's wait.
        const bool sent = vokta::testing::eventually(
            [&] {
                const std::scoped_lock lock(app.mutex_);
                return std::ranges::any_of(app.emitted,
                                           [](const FakeApp::Emitted& e) { return e.event == "vokta://device"; });
            },
            std::chrono::seconds(30), std::chrono::microseconds(0));
        watcher->stop();
        EXPECT_TRUE(sent);
    }
}

TEST(LogServerStart, LogsTheListeningPortOrTheFailure) {
    log::testing::CapturedLog log;
    log_server_start(std::uint16_t{8421},
                     "lan-upload server listening on 0.0.0.0:", "lan-upload server failed to start: ");
    log_server_start(std::unexpected(std::string("Address already in use (os error 98)")),
                     "lan-upload server listening on 0.0.0.0:", "lan-upload server failed to start: ");
    const auto listening = log.find("lan-upload server listening on 0.0.0.0:8421");
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->level, log::Level::Info);
    const auto failed = log.find("lan-upload server failed to start: Address already in use (os error 98)");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, log::Level::Warn);
}

}  // namespace
}  // namespace vokta::lib
