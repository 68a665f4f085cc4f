#include "desktop/lib/probe_commands.hpp"

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/input_probe/native_capture_probe.hpp"
#include "desktop/native_input/native_input.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"

namespace vokta::lib {

namespace {

using input_probe::NativeCaptureProbe;
using input_probe::probe_window_label;

constexpr std::string_view kProbeStateKey = "probe";
constexpr std::string_view kProbeTarget = "vokta_lib::native_capture_probe";

class ShellProbeHost final : public input_probe::ProbeHost {
public:
    explicit ShellProbeHost(shell::AppHandle& app) : app_(app) {}

    std::optional<platform::Result<platform::WindowId>> probe_window() override {
        if (!app_.has_window(probe_window_label)) {
            return std::nullopt;
        }
        return app_.native_window(probe_window_label);
    }

    platform::Result<void> emit_motion(std::string payload_json) override {
        return app_.emit_to(probe_window_label, input_probe::probe_motion_event, std::move(payload_json));
    }

private:
    shell::AppHandle& app_;
};

template <class F>
CommandOutcome with_probe(const CommandContext& context, F&& act) {
    auto probe = state_arg<NativeCaptureProbe>(context, kProbeStateKey);
    if (!probe) {
        return std::unexpected(probe.error());
    }
    return act(**probe);
}

}  // namespace

CommandOutcome native_probe_window_open_command(const CommandContext& context) {
    auto& app = context.app;
    if (app.has_window(probe_window_label)) {
        if (auto focused = app.focus_window(probe_window_label); !focused) {
            return std::unexpected(json::Value("probe_focus_failed: " + focused.error().text));
        }
        return json::Value(nullptr);
    }
    shell::WindowConfig window;
    window.label = std::string(probe_window_label);
    window.url = "index.html";
    window.title = "Vokta Native Capture Probe (Phase 0)";
    window.width = 1000;
    window.height = 760;
    window.min_width = 480;
    window.min_height = 400;
    if (auto created = app.create_window(std::move(window)); !created) {
        return std::unexpected(json::Value("probe_open_failed: " + created.error().text));
    }
    VOKTA_LOG_INFO(kProbeTarget, "native-capture probe window opened");
    return json::Value(nullptr);
}

CommandOutcome native_probe_start_command(const CommandContext& context) {
    return with_probe(context, [&](NativeCaptureProbe& probe) -> CommandOutcome {
        auto args = json_arg<input_probe::ProbeStartArgs>(context, "args");
        if (!args) {
            return std::unexpected(args.error());
        }
        auto started = probe.start(*args);
        if (!started) {
            return std::unexpected(json::Value(started.error()));
        }
        return json::encode(*started);
    });
}

CommandOutcome native_probe_stop_command(const CommandContext& context) {
    return with_probe(context, [](NativeCaptureProbe& probe) -> CommandOutcome { return json::encode(probe.stop()); });
}

CommandOutcome native_probe_stats_command(const CommandContext& context) {
    return with_probe(context, [](NativeCaptureProbe& probe) -> CommandOutcome { return json::encode(probe.stats()); });
}

std::shared_ptr<input_probe::ProbeHost> shell_probe_host(shell::AppHandle& app) {
    return std::make_shared<ShellProbeHost>(app);
}

void manage_input_probe(shell::AppHandle& app) {
    auto users = app.state().get<mapping_capture::RawInputUsers>();
    if (!users) {
        users = std::make_shared<mapping_capture::RawInputUsers>();
        app.state().manage(users);
    }
    std::weak_ptr<native_input::NativeInput> native = app.state().get<native_input::NativeInput>();
    app.state().manage(std::make_shared<NativeCaptureProbe>(input_probe::ProbeParts{
        shell_probe_host(app),
        [](platform::RawInputSink& sink) { return platform::x11_input::open_x11_input_desktop(sink); },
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
