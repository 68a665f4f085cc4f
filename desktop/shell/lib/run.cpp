#include "desktop/shell/lib/run.hpp"

#include <chrono>
#include <memory>
#include <new>

#include "common/log/log.hpp"
#include "common/road_stamps.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/shell/lib/api_client_setup.hpp"
#include "desktop/shell/lib/app_paths.hpp"
#include "desktop/shell/lib/boot.hpp"
#include "desktop/shell/lib/logging.hpp"
#include "desktop/shell/lib/shell_start.hpp"
#include "pal/libusb_backend.hpp"
#include "platform/environment.hpp"
#include "platform/known_folders.hpp"
#include "platform/shared_memory.hpp"

namespace vokta::lib {

namespace {

// The road benchmark names a file in VOKTA_ROAD_STAMPS to read the road's hand-offs from; the
// board in it stays mapped until the process ends.
void install_road_stamps(const platform::Environment& environment) {
    const auto path = environment.get("VOKTA_ROAD_STAMPS");
    if (!path) {
        return;
    }
    auto mapped = platform::SharedFileMap::open(*path, sizeof(road_stamps::Board));
    if (!mapped) {
        VOKTA_LOG_WARN("vokta_lib", "road stamps unavailable: " + mapped.error().text);
        return;
    }
    static platform::SharedFileMap board_file = std::move(*mapped);
    road_stamps::install(::new (board_file.bytes().data()) road_stamps::Board);
}

}  // namespace

// Every start-up step of the program lives here, in the order it runs; a module that needs a
// step at start-up adds it in its place.
int run() {
    const auto environment = platform::env();

    // Application data folder and its logs folder; without one, console logging only.
    const AppPaths paths = resolve_app_paths(platform::roaming_app_data(), user_work_folder());

    // Console and file logging; the background file writer lives as long as the process.
    LoggingSetup logging = setup_logging(paths, *environment);

    const BootInstant start = std::chrono::steady_clock::now();
    install_road_stamps(*environment);

    // The USB backend handle that device lookups and snapshots share; libusb itself starts on
    // first use.
    const std::shared_ptr<vokta_pal::UsbBackend> usb_backend = vokta_pal::libusb_backend();
    log_boot_milestone("boot: libusb backend ready", start);

    // The cloud client, shared by every worker that calls the service; built once, kept for the
    // life of the process.
    const auto api_client = build_api_client(*environment);
    log_boot_milestone("boot: api client ready", start);

    // The driver journal, with the files of the older versions' folder copied in.
    const auto driver_journal = journal::init_journal(paths.driver_journal_folder);

    // The window shell with the command dispatcher, the setup hook and the exit sequence; runs
    // the event loop until the application exits.
    ShellStart shell_start{paths, start, {}, usb_backend, driver_journal, api_client};
    return run_window_shell(shell_start);
}

}  // namespace vokta::lib
