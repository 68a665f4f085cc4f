#include "desktop/input/input_probe/probe_commands.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/input/input_probe/native_capture_probe.hpp"

namespace vokta::input_probe {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;
namespace shell = platform::window_shell;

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

constexpr auto kProbeEntries = commands::sorted_entries({
    {"native_probe_start", commands::CommandKind::Asynchronous, &native_probe_start_command},
    {"native_probe_stats", commands::CommandKind::Synchronous, &native_probe_stats_command},
    {"native_probe_stop", commands::CommandKind::Asynchronous, &native_probe_stop_command},
    {"native_probe_window_open", commands::CommandKind::Asynchronous, &native_probe_window_open_command},
});

commands::CommandEntries probe_command_entries() { return {commands::Wing::Input, kProbeEntries}; }

}  // namespace vokta::input_probe
