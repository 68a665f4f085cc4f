#pragma once
// The web app's commands of the perf logs: `runtime_perf_log` and `aiming_debug_log`.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::runtime_perf {

commands::CommandEntries perf_log_command_entries();

}  // namespace vokta::runtime_perf
