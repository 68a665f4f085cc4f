#pragma once
// One run of vokta-driver-helper: parse, dispatch to the subcommand's handler, build the
// envelope, write the response file, print the envelope, and the exit code.
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/log/install.hpp"
#include "driver-helper/command_line.hpp"
#include "driver-helper/enumerate.hpp"
#include "driver-helper/envelope.hpp"
#include "driver-helper/firewall_repair.hpp"
#include "driver-helper/helper_entry.hpp"
#include "driver-helper/pnputil.hpp"
#include "platform/environment.hpp"
#include "platform/error.hpp"

namespace vokta::driver_helper {

// The machine facilities a run reaches, so that tests can stand in for them.
struct HelperPorts {
    NodeSetOpener open_nodes;
    std::function<bool()> elevated;
    std::function<platform::Result<void>(const std::string& path, std::string_view text)> write_response_file;
    firewall::FirewallPorts firewall{};
    PnputilRunner pnputil;
    // The pauses of the check after pnputil.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// The ports of this machine.
HelperPorts machine_ports();

struct Output {
    std::ostream& out;
    std::ostream& err;
};

// The status envelope: never a failure.
HelperEnvelope helper_status(bool elevated);

// The envelope of the parsed subcommand, its trace id included.
HelperEnvelope dispatch(const Cli& cli, const HelperPorts& ports);

// The whole run after start-up: 0 (ok), 1 (the operation failed) or 2 (the parser refused).
int run_helper(const std::vector<std::string>& args, const Output& output, const HelperPorts& ports);

// Logging to standard error as JSON lines, the filter from the log-filter variable when it
// parses, else "info,vokta_driver_helper=debug".
log::Config logging_config(const platform::Environment& environment);

}  // namespace vokta::driver_helper
