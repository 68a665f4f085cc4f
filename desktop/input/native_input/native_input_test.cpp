#include "desktop/input/native_input/native_input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/input/native_input/overlay_failure_tap.hpp"
#include "desktop/input/native_input/recording_overlays.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/input/native_input/worker_fixture.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::native_input::testing {
namespace {

using namespace std::chrono_literals;
using vokta::testing::eventually;

// Holds the worker inside its desktop factory until released.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        open_cv_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            const std::scoped_lock lock(mutex_);
            open_ = true;
        }
        open_cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_cv_;
    bool open_ = false;
};

class NativeInputModule : public ::testing::Test {
protected:
    NativeInputModule() {
        desktop->add_window(mapping_window, {{{100, 200}, 400, 300}, 96});
        desktop->set_foreground(mapping_window);
    }
    ~NativeInputModule() override { queue->close(); }

    DesktopFactory factory() {
        return [this](platform::RawInputSink& inbox) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
            {
                const std::scoped_lock lock(mutex);
                ++opened;
                sink = &inbox;
            }
            if (gate) {
                gate->wait();
            }
            if (open_error) {
                return std::unexpected(*open_error);
            }
            return desktop;
        };
    }

    NativeInput& module(std::chrono::steady_clock::duration start_wait = start_limit) {
        input.emplace(
            target, factory(), [this] { return window; }, start_wait,
            [this]() -> platform::Result<std::unique_ptr<platform::OverlayWindows>> {
                return std::make_unique<OverlayFailureTap>(overlays);
            });
        return *input;
    }

    // A running worker holding the capture for the attached engine session.
    void start_and_capture(NativeInput& native) {
        ASSERT_TRUE(native.start());
        target.attach(session_id, queue);
        native.set_capture_spec(session_id, {});
        ASSERT_TRUE(native.request_capture());
        ASSERT_TRUE(eventually([&] { return native.status().captured; }));
    }

    void post(platform::RawInputMessage message) {
        const std::scoped_lock lock(mutex);
        sink->post(std::move(message));
    }

    std::vector<engine_bridge::NativeInput> received() {
        std::vector<engine_bridge::NativeInput> out;
        std::vector<engine_bridge::EngineInputRecord> chunk;
        queue->drain(chunk);
        for (const auto& record : chunk) {
            if (const auto* in = std::get_if<engine_bridge::NativeInputRecord>(&record.item)) {
                out.push_back(in->input);
            }
        }
        return out;
    }

    runtime_engine::engine_bridge::NativeTarget target;
    std::shared_ptr<SimulatedDesktop> desktop = std::make_shared<SimulatedDesktop>();
    std::shared_ptr<engine_bridge::EngineInputQueue> queue = std::make_shared<engine_bridge::EngineInputQueue>(
        precise_wait::Waker{});
    std::optional<platform::WindowId> window = mapping_window;
    std::optional<platform::Error> open_error;
    std::shared_ptr<Gate> gate;
    std::mutex mutex;
    int opened = 0;
    platform::RawInputSink* sink = nullptr;
    RecordingOverlays overlays{41};
    std::optional<NativeInput> input;
};

TEST_F(NativeInputModule, StatusBeforeAnyStart) {
    const auto status = json::encode(module().status());
    EXPECT_EQ(json::to_string(status),
              R"({"running":false,"workerGen":0,"keyboardOwnerGen":0,"mouseOwnerGen":0,"session":null,)"
              R"("foreground":false,"wanted":false,"captured":false,"mode":null,"appliedRevision":0,)"
              R"("requestedRevision":0,"foregroundHook":false,"detachedWorkers":0,"acceptCoalesced":false,)"
              R"("inputAttached":false,"captureOverlay":true,"overlayShown":false,"lastError":""})");
}

TEST_F(NativeInputModule, StartRefusals) {
    auto& native = module();
    native.set_probe_holds_raw_input(true);
    window.reset();
    EXPECT_EQ(native.start(), std::unexpected(std::string("raw_input_in_use_by_probe")));
    native.set_probe_holds_raw_input(false);
    EXPECT_EQ(native.start(), std::unexpected(std::string("mapping_window_not_open")));
    EXPECT_EQ(opened, 0);
}

TEST_F(NativeInputModule, WorkerErrorIsReportedAndKept) {
    open_error = platform::os_error(ENOENT);
    auto& native = module();
    const auto started = native.start();
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error(), ::testing::StartsWith("native_input_window_failed: "));
    EXPECT_EQ(native.status().last_error, started.error());
    EXPECT_FALSE(native.status().running);
}

TEST_F(NativeInputModule, SecondStartStartsNoThread) {
    auto& native = module();
    ASSERT_TRUE(native.start());
    ASSERT_TRUE(native.start());
    EXPECT_EQ(opened, 1);
    const auto status = native.status();
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.worker_gen, 1u);
    EXPECT_EQ(status.keyboard_owner_gen, 1u);
    EXPECT_TRUE(status.foreground);
    EXPECT_TRUE(desktop->registered().contains(platform::RawInputUsage::keyboard));
}

// The first worker is held at the gate, so the module's short limit runs out; the next start
// waits under a limit of its own that only a worker which never comes up would reach.
TEST_F(NativeInputModule, TimedOutStartIsJoinedByTheNext) {
    gate = std::make_shared<Gate>();
    auto& native = module(20ms);
    EXPECT_EQ(native.start(), std::unexpected(std::string("native_input_start_timeout")));
    EXPECT_EQ(native.status().detached_workers, 1u);
    gate->open();
    ASSERT_TRUE(native.start(30s));
    const auto status = native.status();
    EXPECT_EQ(status.worker_gen, 2u);
    EXPECT_EQ(status.detached_workers, 0u);
    EXPECT_EQ(status.keyboard_owner_gen, 2u);
}

TEST_F(NativeInputModule, KeysReachTheEngineThroughTheWorker) {
    auto& native = module();
    ASSERT_TRUE(native.start());
    target.attach(session_id, queue);
    post(key_packet(0x1E, true));
    post(key_packet(0x1E, false));
    std::vector<engine_bridge::NativeInput> all;
    ASSERT_TRUE(eventually([&] {
        const auto more = received();
        all.insert(all.end(), more.begin(), more.end());
        return all.size() >= 2;
    }));
    EXPECT_THAT(all, ::testing::ElementsAre(key(0x1E, true), key(0x1E, false)));
    EXPECT_EQ(native.status().session, session_id);
}

TEST_F(NativeInputModule, CaptureRequestedInTheBackgroundIsTakenAtForeground) {
    auto& native = module();
    EXPECT_EQ(native.request_capture(), std::unexpected(std::string("native_input_not_running")));
    desktop->set_foreground(other_window);
    ASSERT_TRUE(native.start());
    target.attach(session_id, queue);
    const auto r = native.set_capture_spec(session_id, {});
    ASSERT_TRUE(native.request_capture());
    EXPECT_TRUE(native.status().wanted);
    desktop->set_foreground(mapping_window);
    post({platform::ForegroundChanged{}, false});
    ASSERT_TRUE(eventually([&] { return native.status().captured; }));
    const auto status = native.status();
    EXPECT_EQ(status.mode, "state1");
    EXPECT_EQ(status.applied_revision, r);
    EXPECT_EQ(status.requested_revision, r);
    EXPECT_EQ(status.mouse_owner_gen, 1u);
    EXPECT_TRUE(desktop->confinement());
}

TEST_F(NativeInputModule, ForcedReleaseFreesTheCursorAndBothRegistrations) {
    log::testing::CapturedLog log;
    auto& native = module();
    ASSERT_NO_FATAL_FAILURE(start_and_capture(native));
    native.force_release("window-destroyed");
    EXPECT_FALSE(desktop->confinement());
    EXPECT_TRUE(desktop->registered().empty());
    const auto status = native.status();
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.captured);
    EXPECT_EQ(status.session, std::nullopt);
    EXPECT_EQ(status.keyboard_owner_gen, 0u);
    EXPECT_EQ(status.mouse_owner_gen, 0u);
    EXPECT_EQ(status.detached_workers, 1u);
    const auto event = log.find("native input force-released");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->field("reason"), "window-destroyed");

    ASSERT_TRUE(native.start());
    EXPECT_EQ(native.status().worker_gen, 2u);
    EXPECT_EQ(native.status().detached_workers, 0u);
    EXPECT_TRUE(log.wait_for("native input thread exited", 10s));
    EXPECT_TRUE(desktop->registered().contains(platform::RawInputUsage::keyboard));
}

TEST_F(NativeInputModule, StatusFollowsTheOverlayAndTheAttachment) {
    log::testing::CapturedLog log;
    auto& native = module();
    ASSERT_NO_FATAL_FAILURE(start_and_capture(native));
    ASSERT_TRUE(eventually([&] { return native.status().overlay_shown; }));
    EXPECT_TRUE(native.status().input_attached);
    EXPECT_TRUE(overlays.only_overlay());

    struct Step {
        const char* label;
        bool overlay_preference;
        bool accept_coalesced;
        bool overlay_shown;
        bool input_attached;
    };
    const std::vector<Step> steps = {
        {"overlay off", false, false, false, true},
        {"overlay on again", true, false, true, true},
        {"accept-coalesced on", true, true, false, false},
        {"accept-coalesced off", true, false, true, true},
    };
    for (const auto& s : steps) {
        native.set_overlay_enabled(s.overlay_preference);
        native.set_accept_coalesced(s.accept_coalesced);
        EXPECT_TRUE(eventually([&] {
            const auto status = native.status();
            return status.overlay_shown == s.overlay_shown && status.input_attached == s.input_attached;
        })) << s.label;
        EXPECT_EQ(overlays.overlay_count(), s.overlay_shown ? 1u : 0u) << s.label;
    }

    native.force_release("app-exit");
    EXPECT_FALSE(native.status().overlay_shown);
    EXPECT_FALSE(native.status().input_attached);
    ASSERT_TRUE(log.wait_for("native input thread exited", 10s));
    EXPECT_EQ(overlays.overlay_count(), 0u);
    EXPECT_FALSE(overlays.joined());
}

TEST_F(NativeInputModule, PreferencesLogOnlyChangesAndOutliveWorkers) {
    log::testing::CapturedLog log;
    auto& native = module();
    native.set_overlay_enabled(false);
    native.set_overlay_enabled(false);
    native.set_accept_coalesced(true);
    EXPECT_EQ(log.find_all("native input capture overlay preference changed").size(), 1u);
    EXPECT_EQ(log.find_all("native input raw-input coalescing preference changed").size(), 1u);
    ASSERT_TRUE(native.start());
    const auto status = native.status();
    EXPECT_FALSE(status.capture_overlay);
    EXPECT_TRUE(status.accept_coalesced);
}

struct WorkerFault {
    const char* name;
    std::function<void()> fault;
    std::string error;
    friend void PrintTo(const WorkerFault& c, std::ostream* os) { *os << c.name; }
};

const std::vector<WorkerFault> worker_faults = {
    {"runtime error", [] { throw std::runtime_error("display connection lost"); }, "display connection lost"},
    {"non-standard throw", [] { throw 7; }, "unknown exception"},
};

class NativeInputWorkerFault : public NativeInputModule, public ::testing::WithParamInterface<WorkerFault> {};

// A throw inside a running worker frees what it holds, is logged at error and ends only that
// worker: the module reports no worker and starts the next one.
TEST_P(NativeInputWorkerFault, ReleasesTheCaptureAndLetsTheNextStartRun) {
    const WorkerFault& c = GetParam();
    log::testing::CapturedLog log;
    auto& native = module();
    ASSERT_NO_FATAL_FAILURE(start_and_capture(native));
    ASSERT_TRUE(eventually([&] { return native.status().input_attached; }));
    ASSERT_TRUE(desktop->confinement());

    desktop->throw_on_foreground_read(c.fault);
    ASSERT_TRUE(eventually([&] { return !native.status().running; }));
    EXPECT_FALSE(desktop->confinement());
    EXPECT_TRUE(desktop->registered().empty());
    const auto status = native.status();
    EXPECT_FALSE(status.captured);
    EXPECT_FALSE(status.input_attached);
    EXPECT_FALSE(status.overlay_shown);
    EXPECT_EQ(status.worker_gen, 0u);
    EXPECT_EQ(status.keyboard_owner_gen, 0u);
    EXPECT_EQ(status.mouse_owner_gen, 0u);
    EXPECT_EQ(status.last_error, "native_input_thread_failed: " + c.error);
    EXPECT_EQ(native.request_capture(), std::unexpected(std::string("native_input_not_running")));
    const auto failed = log.find("native input worker failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->level, log::Level::Error);
    EXPECT_EQ(failed->target, "vokta_lib::native_input::win");
    EXPECT_EQ(failed->field("error"), c.error);

    ASSERT_TRUE(native.start());
    EXPECT_TRUE(native.status().running);
    EXPECT_EQ(native.status().worker_gen, 2u);
    EXPECT_EQ(native.status().detached_workers, 0u);
    EXPECT_TRUE(desktop->registered().contains(platform::RawInputUsage::keyboard));
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeInputWorkerFault, ::testing::ValuesIn(worker_faults), case_names::by_name);

TEST_F(NativeInputModule, AThrowBeforeTheWorkerReportsFailsTheStart) {
    log::testing::CapturedLog log;
    auto& native = module();
    desktop->throw_on_foreground_read(worker_faults[0].fault);
    const std::string error = "native_input_thread_failed: " + worker_faults[0].error;
    EXPECT_EQ(native.start(), std::unexpected(error));
    EXPECT_FALSE(native.status().running);
    EXPECT_EQ(native.status().last_error, error);
    EXPECT_TRUE(desktop->registered().empty());
    EXPECT_EQ(native.status().keyboard_owner_gen, 0u);
    EXPECT_TRUE(log.find("native input worker failed"));

    ASSERT_TRUE(native.start());
    EXPECT_EQ(native.status().worker_gen, 2u);
}

}  // namespace
}  // namespace vokta::native_input::testing
