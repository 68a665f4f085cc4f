#include "desktop/lib/mapping_commands.hpp"

#include <nlohmann/json.hpp>

#include "desktop/hid_session/hid_session_state.hpp"
#include "desktop/input_probe/native_capture_probe.hpp"
#include "desktop/mapping_capture/mapping_native_capture.hpp"
#include "desktop/mapping_window/mapping_window.hpp"
#include "desktop/native_input/native_input.hpp"
#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"

namespace vokta::lib {

namespace {

using mapping_capture::MappingNativeCapture;
using runtime_engine::native_loop::EngineBridgeState;
using runtime_engine::webview::CaptureMotionBatch;
using runtime_engine::webview::MotionInstant;

constexpr std::string_view kCaptureKey = "state";

template <class Args, class F>
CommandOutcome with_args(const CommandContext& context, F&& act) {
    auto args = json_arg<Args>(context, "args");
    if (!args) {
        return std::unexpected(args.error());
    }
    return done_or_error(act(*args));
}

template <class F>
CommandOutcome with_capture(const CommandContext& context, F&& act) {
    auto capture = state_arg<MappingNativeCapture>(context, kCaptureKey);
    if (!capture) {
        return std::unexpected(capture.error());
    }
    return act(**capture);
}

CaptureMotionBatch motion_batch(const mapping_capture::MotionTrace& trace) {
    CaptureMotionBatch batch;
    batch.samples.reserve(trace.samples.size());
    for (const auto sample : trace.samples) {
        batch.samples.push_back(MotionInstant::from(sample));
    }
    batch.flush_at = MotionInstant::from(trace.tick);
    batch.flush_tick = MotionInstant::from(trace.since_previous_tick);
    batch.flush_late_max = MotionInstant::from(trace.late);
    batch.prev_arrival =
        trace.previous_last_sample ? MotionInstant::from(*trace.previous_last_sample) : MotionInstant::absent();
    batch.samples_counted = trace.all_samples;
    batch.dropped = trace.did_not_fit;
    batch.flush_hz = trace.flush_hz;
    batch.empty_ticks = trace.empty_ticks;
    return batch;
}

}  // namespace

CommandOutcome mapping_window_open_command(const CommandContext& context) {
    return with_args<mapping_window::MappingWindowOpenArgs>(
        context, [&](const auto& args) { return mapping_window::open(context.app, args); });
}

CommandOutcome mapping_window_resize_command(const CommandContext& context) {
    return with_args<mapping_window::MappingWindowResizeArgs>(
        context, [&](const auto& args) { return mapping_window::resize(context.app, args); });
}

CommandOutcome mapping_window_close_command(const CommandContext& context) {
    return done_or_error(mapping_window::close(context.app));
}

CommandOutcome mapping_native_capture_start_command(const CommandContext& context) {
    return with_capture(context, [&](MappingNativeCapture& capture) {
        return with_args<mapping_capture::NativeCaptureStartArgs>(
            context, [&](const auto& args) { return capture.start(context.app, args); });
    });
}

CommandOutcome mapping_native_capture_stop_command(const CommandContext& context) {
    return with_capture(context, [](MappingNativeCapture& capture) -> CommandOutcome {
        capture.stop();
        return json::Value(nullptr);
    });
}

CommandOutcome mapping_native_capture_status_command(const CommandContext& context) {
    return with_capture(context,
                        [](MappingNativeCapture& capture) -> CommandOutcome { return json::encode(capture.status()); });
}

mapping_capture::CaptureServices mapping_capture_services(const std::shared_ptr<EngineBridgeState>& bridge) {
    mapping_capture::CaptureServices services;
    services.desktops = [](platform::RawInputSink& sink) { return platform::x11_input::open_x11_input_desktop(sink); };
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
    services.take_pointer_position = []() -> std::optional<runtime_engine::bridge::PercentPoint> {
        const runtime_engine::engine::MailboxReading reading = runtime_engine::engine::mapping_pointer_mailbox().take();
        if (!reading.changed) {
            return std::nullopt;
        }
        return runtime_engine::bridge::PercentPoint{static_cast<double>(reading.x), static_cast<double>(reading.y)};
    };
    return services;
}

void manage_mapping_capture(shell::AppHandle& app) {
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

void on_window_destroyed(shell::AppHandle& app, std::string_view label) {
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

}  // namespace vokta::lib
