#pragma once
// The web app's handles on the input probe: its window, start, stop and statistics. The probe
// itself lives in the app state, set up once the shell runs, with the shell as its host.
#include <memory>

#include "desktop/lib/command_args.hpp"

namespace vokta::input_probe {
class ProbeHost;
}

namespace vokta::lib {

CommandOutcome native_probe_window_open_command(const CommandContext& context);
CommandOutcome native_probe_start_command(const CommandContext& context);
CommandOutcome native_probe_stop_command(const CommandContext& context);
CommandOutcome native_probe_stats_command(const CommandContext& context);

// The probe's view of the shell: the window "native-probe" and its motion event.
std::shared_ptr<input_probe::ProbeHost> shell_probe_host(shell::AppHandle& app);

// Registers the probe in the app state, reading the X display the windows use; it shares the
// raw-input registry with the other users and keeps native input's probe flag current.
void manage_input_probe(shell::AppHandle& app);

}  // namespace vokta::lib
