#include "desktop/input/mapping_capture/mapping_native_capture.hpp"

#include <condition_variable>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/input/mapping_capture/clip_control.hpp"
#include "desktop/input/mapping_window/fake_shell.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::mapping_capture {
namespace {

using vokta::testing::eventually;
using platform::ScreenRect;

constexpr ScreenRect whole_client{100, 50, 900, 650};

class CaptureControl : public ::testing::Test {
protected:
    CaptureControl() {
        shell.windows["mapping"] = window;
        desktop->add_window(window, {{{100, 50}, 800, 600}, 96});
        desktop->set_foreground(window);
        users->set_query(RawInputUser::native_input, [this] { return native_running.load(); });
    }

    CaptureServices services() {
        CaptureServices s;
        s.desktops = [this](platform::RawInputSink& sink) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
            std::optional<std::shared_future<void>> gate;
            {
                const std::scoped_lock lock(mutex);
                sinks.push_back(&sink);
                gate = sinks.size() > 1 ? worker_gate : std::nullopt;
            }
            if (gate) {
                gate->wait();  // a worker that hangs while it opens its connection
            }
            return desktop;
        };
        s.take_pointer_position = [this] { return std::exchange(pointer, std::nullopt); };
        // A fault inside the worker's handling of a packet.
        s.io_log_enabled = [this] {
            if (fail_raw_input.load()) {
                throw std::runtime_error("packet handling failed");
            }
            return false;
        };
        s.spawn = [this](std::string name, std::function<void()> body) -> std::expected<std::thread, std::string> {
            if (name == refuse_thread) {
                return std::unexpected(std::string("Resource temporarily unavailable"));
            }
            return std::thread(std::move(body));
        };
        // Ticks come only when the test asks for them.
        s.wait_until = [](Instant, const std::atomic<bool>& stop) {
            while (!stop.load()) {
                std::this_thread::yield();
            }
        };
        return s;
    }

    std::expected<void, std::string> start(std::string mode, std::uint32_t hz = 240, bool to_webview = false) {
        return capture.start(shell, NativeCaptureStartArgs{std::move(mode), std::nullopt, hz, to_webview});
    }

    bool worker_registered() {
        return eventually([&] { return capture.status().raw_reg_owner_gen != 0; });
    }

    static constexpr platform::WindowId window = 0x400001;
    std::mutex mutex;
    std::vector<platform::RawInputSink*> sinks;  // the control connection's first, then the workers'
    std::optional<std::shared_future<void>> worker_gate;
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
    std::shared_ptr<RawInputUsers> users = std::make_shared<RawInputUsers>();
    std::atomic<bool> native_running{false};
    std::optional<runtime_engine::engine_bridge::PercentPoint> pointer;
    std::string refuse_thread;
    std::atomic<bool> fail_raw_input{false};
    mapping_window::testing::FakeShell shell;
    log::testing::CapturedLog log;
    MappingNativeCapture capture{services(), users};
};

struct RefusalCase {
    const char* name;
    std::string mode;
    bool native_running;
    bool window_open;
    std::string error;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class StartRefusal : public CaptureControl, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartRefusal, TouchesNoState) {
    const auto& c = GetParam();
    native_running = c.native_running;
    if (!c.window_open) {
        shell.windows.clear();
    }
    EXPECT_EQ(start(c.mode), std::unexpected(c.error));
    const auto status = capture.status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.mode, "off");
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_TRUE(desktop->registered().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartRefusal,
    ::testing::Values(RefusalCase{"native_input_runs", "state2", true, true, "raw_input_in_use_by_native_input"},
                      RefusalCase{"mode_off", "off", false, true, "native_capture_bad_mode: off"},
                      RefusalCase{"mode_case", "State1", false, true, "native_capture_bad_mode: State1"},
                      RefusalCase{"no_window", "state1", false, false, "mapping_window_not_open"}),
    case_names::by_name);

TEST_F(CaptureControl, StateTwoConfinesAndRegistersTheMouse) {
    ASSERT_TRUE(start("state2"));
    ASSERT_TRUE(worker_registered());
    const auto status = capture.status();
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.mode, "state2");
    EXPECT_EQ(status.raw_gen, 1u);
    EXPECT_EQ(status.clip_expected, (std::vector<std::int64_t>{100, 50, 900, 650}));
    EXPECT_EQ(desktop->confinement(), whole_client);
    EXPECT_TRUE(desktop->exclusive_mouse());
    EXPECT_EQ(desktop->exclusive_window(), window);
    EXPECT_TRUE(log.find("native-capture started"));
}

TEST_F(CaptureControl, AFailingWorkerGivesTheMouseBack) {
    ASSERT_TRUE(start("state2"));
    ASSERT_TRUE(worker_registered());
    fail_raw_input = true;
    platform::RawMousePacket packet{};
    packet.dx = 1;
    {
        const std::scoped_lock lock(mutex);
        sinks.back()->post({packet, false});
    }
    ASSERT_TRUE(eventually([&] { return log.find("native-capture raw-input worker failed: packet handling failed"); }));
    EXPECT_FALSE(desktop->registered().contains(platform::RawInputUsage::mouse));
    EXPECT_EQ(capture.status().raw_reg_owner_gen, 0u);
}

TEST_F(CaptureControl, SwitchToStateOneJoinsTheWorkerAndPlacesTheCursor) {
    ASSERT_TRUE(start("state2"));
    ASSERT_TRUE(worker_registered());
    pointer = runtime_engine::engine_bridge::PercentPoint{25'000, 75'000};
    ASSERT_TRUE(start("state1", 500, true));
    const auto status = capture.status();
    EXPECT_EQ(status.mode, "state1");
    EXPECT_EQ(status.raw_gen, 0u);
    EXPECT_EQ(status.raw_reg_owner_gen, 0u);
    EXPECT_EQ(status.last_unregister, "worker-exit gen=1");
    EXPECT_TRUE(desktop->registered().empty());
    EXPECT_EQ(desktop->cursor(), (platform::ScreenPoint{300, 500}));
    EXPECT_EQ(capture.shared().flush_hz.load(), 500u);
    EXPECT_TRUE(capture.shared().motion_to_webview.load());
    EXPECT_TRUE(log.find("native-capture mode switched"));
    EXPECT_EQ(log.find_all("native-capture started").size(), 1u);
}

TEST_F(CaptureControl, SwitchWithoutPointerPlacesTheCursorAtTheCentre) {
    ASSERT_TRUE(start("state2"));
    ASSERT_TRUE(start("state1"));
    EXPECT_EQ(desktop->cursor(), (platform::ScreenPoint{500, 350}));
}

TEST_F(CaptureControl, SecondStartKeepsTheCounters) {
    ASSERT_TRUE(start("state1"));
    capture.shared().counters.warps = 4;
    ASSERT_TRUE(start("state1", 90));
    EXPECT_EQ(capture.status().warps, 4u);
    EXPECT_EQ(capture.shared().flush_hz.load(), 90u);
}

TEST_F(CaptureControl, StopReleasesEverythingAndTheWorkerUnregistersItself) {
    ASSERT_TRUE(start("state2"));
    ASSERT_TRUE(worker_registered());
    capture.stop();
    const auto status = capture.status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.mode, "off");
    EXPECT_EQ(status.clip_expected, std::nullopt);
    EXPECT_EQ(status.last_unregister, "worker-exit gen=1");
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_TRUE(desktop->registered().empty());
    EXPECT_TRUE(log.find("native-capture stopped"));
}

TEST_F(CaptureControl, StopWithoutCaptureStillFreesTheCursor) {
    ASSERT_TRUE(start("state1"));
    capture.force_release("test");
    ASSERT_TRUE(desktop->confine_cursor(ScreenRect{0, 0, 10, 10}, window));
    log.clear();
    capture.stop();
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_FALSE(log.find("native-capture stopped"));
}

TEST_F(CaptureControl, ForcedReleaseDoesNotWaitForAHangingWorker) {
    std::promise<void> unblock;
    worker_gate = unblock.get_future().share();
    ASSERT_TRUE(start("state2"));
    capture.force_release("window-destroyed");
    auto status = capture.status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.mode, "off");
    EXPECT_EQ(status.detached_raw_workers, 1u);
    EXPECT_EQ(status.last_force_release, "window-destroyed");
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_TRUE(log.find("native-capture force-released"));
    unblock.set_value();
    capture.stop();
    EXPECT_EQ(capture.status().detached_raw_workers, 0u);
    EXPECT_TRUE(log.find("native-capture reaped detached raw-input worker"));
}

TEST_F(CaptureControl, FailedFlushSpawnRollsTheStartBack) {
    refuse_thread = "mapping-native-flush";
    EXPECT_EQ(start("state2"),
              std::unexpected(std::string("native_capture_thread_spawn_failed: Resource temporarily unavailable")));
    const auto status = capture.status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.mode, "off");
    EXPECT_EQ(status.raw_gen, 0u);
    EXPECT_EQ(status.raw_reg_owner_gen, 0u);
    EXPECT_EQ(status.detached_raw_workers, 0u);
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_TRUE(desktop->registered().empty());
    // The capture starts cleanly afterwards.
    refuse_thread.clear();
    EXPECT_TRUE(start("state2"));
}

TEST_F(CaptureControl, FailedWorkerSpawnRollsTheStartBack) {
    refuse_thread = "mapping-native-rawinput-1";
    EXPECT_EQ(start("state2"),
              std::unexpected(std::string("native_capture_rawinput_thread_failed: Resource temporarily unavailable")));
    EXPECT_FALSE(capture.active());
    EXPECT_EQ(desktop->confinement(), std::nullopt);
}

TEST_F(CaptureControl, StateOneClipIsScaledThroughDeviceIndependentPixels) {
    desktop->set_dpi(window, 144);
    ASSERT_TRUE(
        capture.start(shell, {"state1", runtime_engine::engine_bridge::FrameRectArg{0, 0, 100, 50}, 60, false}));
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 50, 200, 100}));
    // Moved to a 100 % monitor: the next check confines to the same size in inches.
    desktop->set_dpi(window, 96);
    reclip_check(capture.shared(), *desktop);
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 50, 167, 83}));
}

}  // namespace
}  // namespace vokta::mapping_capture
