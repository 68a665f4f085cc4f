#include "desktop/lib/run.hpp"

#include <chrono>
#include <memory>

#include "common/log/log.hpp"
#include "desktop/lib/api_client_setup.hpp"
#include "desktop/lib/app_paths.hpp"
#include "desktop/lib/boot.hpp"
#include "desktop/lib/logging.hpp"
#include "desktop/lib/shell_start.hpp"
#include "pal/libusb_backend.hpp"
#include "platform/environment.hpp"
#include "platform/known_folders.hpp"

namespace vokta::lib {

// Every start-up step of the program lives here, in the order it runs; a module that needs a
// step at start-up adds it in its place.
int run() {
    const auto environment = platform::env();

    // Application data folder and its logs folder; without one, console logging only.
    const AppPaths paths = resolve_app_paths(platform::roaming_app_data(),
                                             platform::temp().value_or("/tmp"));

    // Console and file logging; the background file writer lives as long as the process.
    LoggingSetup logging = setup_logging(paths, *environment);

    const BootInstant start = std::chrono::steady_clock::now();

    // The USB backend handle that device lookups and snapshots share; libusb itself starts on
    // first use.
    const std::shared_ptr<vokta_pal::UsbBackend> usb_backend = vokta_pal::libusb_backend();
    log_boot_milestone("boot: libusb backend ready", start);

    // The cloud client, shared by every worker that calls the service; built once, kept for the
    // life of the process.
    const auto api_client = build_api_client(*environment);
    log_boot_milestone("boot: api client ready", start);

    // The window shell with the command dispatcher, the setup hook and the exit sequence; runs
    // the event loop until the application exits.
    ShellStart shell_start{paths, start, {}, usb_backend};
    return run_window_shell(shell_start);
}

}  // namespace vokta::lib
