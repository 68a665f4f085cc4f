#include "desktop/shell/lib/input_wiring.hpp"

#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "desktop/input/input_probe/probe_commands.hpp"
#include "desktop/input/mapping_capture/mapping_native_capture.hpp"
#include "desktop/input/mapping_window/mapping_window.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::lib {

namespace {

using input_probe::NativeCaptureProbe;
using mapping_capture::MappingNativeCapture;
using runtime_engine::native_loop::EngineBridgeState;
using runtime_engine::webview::CaptureMotionBatch;
using runtime_engine::webview::MotionInstant;

CaptureMotionBatch motion_batch(const mapping_capture::MotionTrace& trace) {
    CaptureMotionBatch batch;
    batch.samples.reserve(trace.samples.size());
    for (const auto sample : trace.samples) {
        batch.samples.push_back(MotionInstant::from(sample));
    }
    batch.flush_at = MotionInstant::from(trace.tick);
    batch.flush_tick = MotionInstant::from(trace.since_previous_tick);
    batch.flush_late_max = MotionInstant::from(trace.late);
    batch.prev_arrival = trace.previous_last_sample ? MotionInstant::from(*trace.previous_last_sample)
                                                    : MotionInstant::absent();
    batch.samples_counted = trace.all_samples;
    batch.dropped = trace.did_not_fit;
    batch.flush_hz = trace.flush_hz;
    batch.empty_ticks = trace.empty_ticks;
    return batch;
}

}  // namespace

mapping_capture::CaptureServices mapping_capture_services(const std::shared_ptr<EngineBridgeState>& bridge) {
    mapping_capture::CaptureServices services;
    services.desktops = [](platform::RawInputSink& sink) { return platform::open_input_desktop(sink); };
    std::weak_ptr<EngineBridgeState> engine = bridge;
    services.accumulate_motion = [engine](std::int64_t dx, std::int64_t dy,
                                          std::optional<mapping_capture::MotionTrace> trace) {
        const auto held = engine.lock();
        return held && held->accumulate_motion(dx, dy, trace ? std::optional(motion_batch(*trace)) : std::nullopt);
    };
    services.io_log_enabled = [engine] {
        const auto held = engine.lock();
        return held && held->io_log_on();
    };
    services.take_pointer_position = []() -> std::optional<runtime_engine::engine_bridge::PercentPoint> {
        const runtime_engine::engine::MailboxReading reading = runtime_engine::engine::mapping_pointer_mailbox().take();
        if (!reading.changed) {
            return std::nullopt;
        }
        return runtime_engine::engine_bridge::PercentPoint{static_cast<double>(reading.x),
                                                           static_cast<double>(reading.y)};
    };
    return services;
}

void manage_mapping_capture(platform::window_shell::AppHandle& app) {
    auto& states = app.state();
    if (!states.get<mapping_capture::RawInputUsers>()) {
        states.manage(std::make_shared<mapping_capture::RawInputUsers>());
    }
    const auto users = states.get<mapping_capture::RawInputUsers>();
    states.manage(
        std::make_shared<MappingNativeCapture>(mapping_capture_services(states.get<EngineBridgeState>()), users));
    std::weak_ptr<MappingNativeCapture> capture = states.get<MappingNativeCapture>();
    std::weak_ptr<native_input::NativeInput> native = states.get<native_input::NativeInput>();
    users->set_query(mapping_capture::RawInputUser::mapping_capture, [capture] {
        const auto held = capture.lock();
        return held && held->active();
    });
    users->set_query(mapping_capture::RawInputUser::native_input, [native] {
        const auto held = native.lock();
        return held && held->status().running;
    });
}

void on_window_destroyed(platform::window_shell::AppHandle& app, std::string_view label) {
    auto& states = app.state();
    mapping_window::DestroyedSteps steps;
    steps.stop_hid_session = [&states] {
        if (const auto session = states.get<hid_session::HidSessionState>()) {
            (void)session->stop_from_lifecycle();
        }
    };
    steps.release_mapping_capture = [&states](std::string_view reason) {
        if (const auto capture = states.get<MappingNativeCapture>()) {
            capture->force_release(reason);
        }
    };
    steps.release_native_input = [&states](std::string_view reason) {
        if (const auto native = states.get<native_input::NativeInput>()) {
            native->force_release(reason);
        }
    };
    steps.release_probe = [&states] {
        if (const auto probe = states.get<input_probe::NativeCaptureProbe>()) {
            probe->force_release();
        }
    };
    steps.cancel_motion = [&states] {
        if (const auto engine = states.get<EngineBridgeState>()) {
            engine->cancel_motion();
        }
    };
    mapping_window::on_window_destroyed(app, label, steps);
}

void manage_input_probe(platform::window_shell::AppHandle& app) {
    auto users = app.state().get<mapping_capture::RawInputUsers>();
    if (!users) {
        users = std::make_shared<mapping_capture::RawInputUsers>();
        app.state().manage(users);
    }
    std::weak_ptr<native_input::NativeInput> native = app.state().get<native_input::NativeInput>();
    app.state().manage(std::make_shared<NativeCaptureProbe>(input_probe::ProbeParts{
        input_probe::shell_probe_host(app),
        [](platform::RawInputSink& sink) { return platform::open_input_desktop(sink); },
        users,
        nullptr,
        nullptr,
        {},
        [native](bool active) {
            if (auto held = native.lock()) {
                held->set_probe_holds_raw_input(active);
            }
        },
    }));
}

}  // namespace vokta::lib
