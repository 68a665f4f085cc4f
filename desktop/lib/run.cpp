#include "desktop/lib/run.hpp"

#include <chrono>

#include "common/log/log.hpp"
#include "desktop/lib/app_paths.hpp"
#include "desktop/lib/boot.hpp"
#include "desktop/lib/logging.hpp"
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
    (void)start;

    log::flush();
    return 0;
}

}  // namespace vokta::lib
