#pragma once
// The web app's handles on the input probe: its window, start, stop and statistics. The probe
// itself lives in the app state, set up once the shell runs, with the shell as its host.
#include <memory>

#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::input_probe {

class ProbeHost;

// The probe's view of the shell: the window "native-probe" and its motion event.
std::shared_ptr<ProbeHost> shell_probe_host(platform::window_shell::AppHandle& app);

// The entries of this module's commands, sorted by name.
commands::CommandEntries probe_command_entries();

}  // namespace vokta::input_probe
