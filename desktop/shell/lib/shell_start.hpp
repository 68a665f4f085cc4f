#pragma once
// The last start-up steps of the desktop program: the window shell with its managed states,
// command handler, setup hook and exit sequence, the generated configuration built on a thread
// with an 8 MiB stack, and the event loop.
#include <functional>
#include <memory>
#include <string>

#include "core/api/client.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/shell/lib/app_paths.hpp"
#include "desktop/shell/lib/boot.hpp"
#include "desktop/shell/lib/exit_sequence.hpp"
#include "pal/usb_backend.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

struct ShellStart {
    AppPaths paths;
    BootInstant start;
    // Steps that subsystems add to the exit sequence, in order; the log flush always comes last.
    ExitSequence exit_sequence;
    // The USB backend the HID session, device lookups and snapshots share.
    std::shared_ptr<vokta_pal::UsbBackend> usb_backend;
    // The driver journal, made once at start-up; the journal commands and the accessory
    // activation write and read it.
    std::shared_ptr<journal::DriverJournal> driver_journal;
    // The cloud client every cloud command clones its handle from; none: those commands fail.
    std::shared_ptr<core::api::ApiClient> api_client{};
};

inline constexpr int kFatalStartExitCode = 101;

// Builds the configuration on its own thread; a failure there is fatal.
std::expected<platform::window_shell::ShellConfig, std::string> build_config_on_start_thread(
    const std::function<std::expected<platform::window_shell::ShellConfig, std::string>()>& build);

// The exit code of the event loop, or 101 when the configuration or the shell cannot be built.
int run_window_shell(ShellStart& start);

}  // namespace vokta::lib
