#include "desktop/lib/shell_start.hpp"

#include <cstdio>
#include <memory>

#include "common/log/log.hpp"
#include "desktop/lib/async_runtime.hpp"
#include "desktop/lib/dispatcher.hpp"
#include "desktop/lib/setup.hpp"
#include "desktop/lib/shell_config.hpp"
#include "desktop/native_input/native_input.hpp"
#include "desktop/runtime_engine/precise_wait/native_target.hpp"
#include "platform/sized_thread.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"

namespace vokta::lib {

namespace ws = platform::window_shell;

std::expected<ws::ShellConfig, std::string> build_config_on_start_thread(
    const std::function<std::expected<ws::ShellConfig, std::string>()>& build) {
    std::optional<std::expected<ws::ShellConfig, std::string>> built;
    constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
    if (auto ran = platform::run_on_sized_thread(kStackBytes, [&] { built = build(); }); !ran) {
        return std::unexpected(ran.error().code != 0 && ran.error().text.starts_with("unable")
                                   ? std::string("unable to create thread with 8MiB stack")
                                   : ran.error().text);
    }
    return std::move(*built);
}

int run_window_shell(ShellStart& start) {
    auto config = build_config_on_start_thread([&] {
        return shell_config(start.paths,
                            std::shared_ptr<const AssetTable>(std::shared_ptr<void>(), &embedded_web_app()));
    });
    if (!config) {
        std::fprintf(stderr, "generated configuration failed during creation: %s\n", config.error().c_str());
        log::flush();
        return kFatalStartExitCode;
    }

    auto states = std::make_shared<ws::StateRegistry>();
    auto runtime = std::make_shared<AsyncRuntime>();
    states->manage(runtime);
    // Native input reads the X display of the windows; it finds no mapping window until one opens.
    const auto native = std::make_shared<native_input::NativeInput>(
        runtime_engine::precise_wait::native_target(),
        [](platform::RawInputSink& sink) { return platform::x11_input::open_x11_input_desktop(sink); },
        [] { return std::optional<platform::WindowId>(); });
    states->manage(native);

    BootWatchdog watchdog;
    const SetupInputs setup_inputs{start.start};
    // Exit steps in their order; each module adds its own in place.
    start.exit_sequence.add("release native input", [native] { native->force_release("app-exit"); });
    start.exit_sequence.add("flush the log writer", [] { log::flush(); });

    auto shell = ws::build_shell(ws::ShellParts{
        std::move(*config), states, &dispatch_command,
        [&](ws::AppHandle& app) { setup(app, setup_inputs, watchdog); }});
    if (!shell) {
        std::fprintf(stderr, "error while running the application: %s\n", shell.error().text.c_str());
        log::flush();
        return kFatalStartExitCode;
    }
    const int exit_code = (*shell)->run([&](ws::AppHandle& app, ws::RunEvent event) {
        on_run_event(app, event, start.exit_sequence);
    });
    watchdog.cancel();
    runtime->stop();
    log::flush();
    return exit_code;
}

}  // namespace vokta::lib
