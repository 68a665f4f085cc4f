#pragma once
// One run of vokta-cli: parse, set up logging, run the subcommand, report.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/raw_test_client.hpp"
#include "cli/usb_commands.hpp"
#include "pal/usb_backend.hpp"

namespace vokta::cli {

// Runs the parsed subcommand on the backend; raw-test speaks to the endpoint.
CommandResult main(const Cli& cli, vokta_pal::UsbBackend& backend, const Output& output,
                   const RawTestEndpoint& raw_test = {});

struct RunHooks {
    std::function<void(bool json)> setup_logging;
    std::function<std::shared_ptr<vokta_pal::UsbBackend>()> make_backend;
    // The running desktop's raw-test control channel.
    RawTestEndpoint raw_test;
};

// The whole program: the exit code 0, 1 (the subcommand failed) or 2 (the parser refused).
int run(const std::vector<std::string>& args, const Output& output, const RunHooks& hooks);

}  // namespace vokta::cli
