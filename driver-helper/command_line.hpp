#pragma once
// The command line of vokta-driver-helper: the global options, one of the nine subcommands with
// its options, or the exit the parser decided on (help, version, a usage error).
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/command_line/parser_exit.hpp"

namespace vokta::driver_helper {

namespace command {
struct Inspect {
    std::vector<std::string> vid;
    std::vector<std::string> pid;
};
struct Bind {
    std::string instance_id;
    std::optional<std::string> interface_guid;
    std::string manufacturer = "Merzo";
    std::string product = "VoktaM0";
    std::optional<std::string> scratch_dir;
    std::optional<std::string> state_file;
    std::optional<std::string> recovery_metadata;
    std::optional<std::string> package_zip;
    std::optional<std::string> package_sha256;
    bool dry_run = false;
};
struct Restore {
    std::string state_file;
    bool dry_run = false;
};
struct ListRecoveryPoints {};
struct EnumTempDrivers {};
struct Cleanup {
    std::vector<std::string> oem_inf;
    bool all = false;
    bool purge_state = false;
    bool dry_run = false;
};
struct Status {};
struct FirewallRepair {
    std::string exe_path;
    std::string interface_id;
    std::vector<std::string> protocol;
    std::string expected_plan_fingerprint;
};
struct FirewallCleanup {
    std::string exe_path;
};
}  // namespace command

using HelperCommand = std::variant<command::Inspect, command::Bind, command::Restore, command::ListRecoveryPoints,
                                   command::EnumTempDrivers, command::Cleanup, command::Status, command::FirewallRepair,
                                   command::FirewallCleanup>;

struct Cli {
    std::optional<std::string> trace_id;
    std::optional<std::string> response_file;
    HelperCommand command;
};

// The parser's own ending: what it printed and the exit code.
using ParserExit = common::ParserExit;

using ParseOutcome = std::variant<Cli, ParserExit>;

// `args` without the program name.
ParseOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace vokta::driver_helper
