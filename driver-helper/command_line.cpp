#include "driver-helper/command_line.hpp"


#include <CLI/CLI.hpp>

#include "common/build_info.hpp"

namespace vokta::driver_helper {
namespace {

constexpr const char* kProgramName = "vokta-driver-helper";

// Every value stays text for the handler, and every option but a repeatable one is taken once.
CLI::Option* text_option(CLI::App& app, const std::string& name, std::string& value, const std::string& value_name,
                         const std::string& help = "") {
    return app.add_option(name, value, help)->type_name(value_name);
}

CLI::Option* text_option(CLI::App& app, const std::string& name, std::optional<std::string>& value,
                         const std::string& value_name, const std::string& help = "") {
    return app.add_option(name, value, help)->type_name(value_name);
}

// One value per occurrence, every occurrence kept in order.
CLI::Option* repeatable(CLI::App& app, const std::string& name, std::vector<std::string>& values,
                        const std::string& value_name, const std::string& help = "") {
    return app.add_option(name, values, help)
        ->type_name(value_name)
        ->type_size(1)
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

struct Parser {
    CLI::App app{"Vokta elevated local system configuration helper", kProgramName};
    std::optional<std::string> trace_id;
    std::optional<std::string> response_file;
    command::Inspect inspect;
    command::Bind bind;
    command::Restore restore;
    command::Cleanup cleanup;
    command::FirewallRepair firewall_repair;
    command::FirewallCleanup firewall_cleanup;
    std::vector<std::string> help_topic;

    CLI::App* inspect_app = nullptr;
    CLI::App* bind_app = nullptr;
    CLI::App* restore_app = nullptr;
    CLI::App* list_app = nullptr;
    CLI::App* enum_app = nullptr;
    CLI::App* cleanup_app = nullptr;
    CLI::App* status_app = nullptr;
    CLI::App* repair_app = nullptr;
    CLI::App* firewall_cleanup_app = nullptr;
    CLI::App* help_app = nullptr;

    Parser() {
        app.set_version_flag("--version", std::string(common::kAppVersion));
        app.set_help_flag("--help", "Print help");
        // The global options are accepted after the subcommand too.
        app.fallthrough();
        app.require_subcommand(1);
        text_option(app, "--trace-id", trace_id, "TRACE_ID",
                    "Opaque correlation id echoed back in the response envelope, so that the desktop side can pair "
                    "a request with its result across the process boundary. The caller (the desktop application) "
                    "generates it per invocation");
        text_option(app, "--response-file", response_file, "RESPONSE_FILE",
                    "Optional path where the final JSON response is written. Used by the desktop shell when UAC "
                    "elevation prevents direct stdout capture");

        inspect_app = app.add_subcommand(
            "inspect", "Enumerate candidate Android USB interfaces and print their driver binding state as JSON");
        repeatable(*inspect_app, "--vid", inspect.vid, "VID",
                   "Optional VID filter (hex, e.g. `18d1`). Repeatable; matches any");
        repeatable(*inspect_app, "--pid", inspect.pid, "PID", "Optional PID filter (hex). Repeatable; matches any");

        bind_app = app.add_subcommand("bind",
                                      "Generate a temporary WinUSB INF for a specific interface, persist the "
                                      "original driver state, and install the new driver");
        text_option(*bind_app, "--instance-id", bind.instance_id, "INSTANCE_ID",
                    "Full Windows InstanceId (e.g. `USB\\VID_18D1&PID_4EE7&MI_00\\6&...`)")
            ->required();
        text_option(*bind_app, "--interface-guid", bind.interface_guid, "INTERFACE_GUID",
                    "{Interface GUID} surfaced to applications. A fresh v4 is generated if omitted");
        text_option(*bind_app, "--manufacturer", bind.manufacturer, "MANUFACTURER")->capture_default_str();
        text_option(*bind_app, "--product", bind.product, "PRODUCT")->capture_default_str();
        text_option(*bind_app, "--scratch-dir", bind.scratch_dir, "SCRATCH_DIR",
                    "Override scratch dir for generated INF / cat. Refused in an elevated run, which uses its own "
                    "folder");
        text_option(*bind_app, "--state-file", bind.state_file, "STATE_FILE",
                    "Where to persist the original driver state JSON. Refused in an elevated run, which uses its own "
                    "folder");
        text_option(*bind_app, "--recovery-metadata", bind.recovery_metadata, "RECOVERY_METADATA",
                    "JSON metadata to persist with the recovery point: package source, manifest hashes and the "
                    "operation trace id");
        text_option(*bind_app, "--package-zip", bind.package_zip, "PACKAGE_ZIP",
                    "Verified local package.zip to install instead of generating a local unsigned INF. The archive "
                    "must contain exactly one INF and one CAT");
        text_option(*bind_app, "--package-sha256", bind.package_sha256, "PACKAGE_SHA256",
                    "SHA-256 of the package.zip its install plan verified; other bytes are refused before anything "
                    "is extracted. Required to install a package");
        bind_app->add_flag("--dry-run", bind.dry_run,
                           "Dry run: build the INF and persist state but do not invoke driver-install APIs");

        restore_app = app.add_subcommand("restore",
                                         "Restore the original driver binding for a previously-bound interface by "
                                         "removing the OEM INF and triggering a PnP rescan");
        text_option(*restore_app, "--state-file", restore.state_file, "STATE_FILE",
                    "Original state JSON file produced by `bind`")
            ->required();
        restore_app->add_flag("--dry-run", restore.dry_run, "Dry run");

        list_app = app.add_subcommand("list-recovery-points",
                                      "List the recovery points saved by prior `bind` operations so the UI can offer "
                                      "a restore entry without an active wizard (development plan §C6.5)");
        enum_app = app.add_subcommand("enum-temp-drivers",
                                      "List Vokta temporary drivers staged in the Windows driver store (development "
                                      "plan §C6.5 action 2, FR-10). Read-only; never lists or touches non-Vokta "
                                      "packages");

        cleanup_app = app.add_subcommand(
            "cleanup",
            "Remove Vokta temporary drivers from the driver store under user control (development plan §C6.5 actions "
            "2 / 3, FR-10 / FR-12). Each target is re-verified against the live Vokta set before deletion");
        repeatable(*cleanup_app, "--oem-inf", cleanup.oem_inf, "OEM_INF",
                   "Specific published name(s) to remove (`oemNN.inf`). Repeatable");
        cleanup_app->add_flag("--all", cleanup.all,
                              "Remove every live Vokta temporary driver. Has no effect when `--oem-inf` names any");
        cleanup_app->add_flag("--purge-state", cleanup.purge_state,
                              "Also purge the recovery-state / scratch directories (uninstall path, FR-12), with or "
                              "without `--all`; not in a dry run");
        cleanup_app->add_flag("--dry-run", cleanup.dry_run,
                              "Dry run: report what would be removed without deleting anything");

        status_app = app.add_subcommand("status", "Print the helper's own state (version, platform, elevation, etc)");

        repair_app = app.add_subcommand("firewall-repair", "Safely create/update Vokta's managed LAN allow rules");
        text_option(*repair_app, "--exe-path", firewall_repair.exe_path, "EXE_PATH")->required();
        text_option(*repair_app, "--interface-id", firewall_repair.interface_id, "INTERFACE_ID")->required();
        repeatable(*repair_app, "--protocol", firewall_repair.protocol, "PROTOCOL");
        text_option(*repair_app, "--expected-plan-fingerprint", firewall_repair.expected_plan_fingerprint,
                    "EXPECTED_PLAN_FINGERPRINT")
            ->required();

        firewall_cleanup_app = app.add_subcommand(
            "firewall-cleanup", "Remove managed/staging firewall rules for one exact executable path");
        text_option(*firewall_cleanup_app, "--exe-path", firewall_cleanup.exe_path, "EXE_PATH")->required();

        help_app = app.add_subcommand("help", "Print this message or the help of the given subcommand");
        help_app->add_option("COMMAND", help_topic);
        for (CLI::App* sub : app.get_subcommands({})) sub->set_help_flag("--help", "Print help");
    }

    HelperCommand chosen_command() const {
        if (*inspect_app) return inspect;
        if (*bind_app) return bind;
        if (*restore_app) return restore;
        if (*list_app) return command::ListRecoveryPoints{};
        if (*enum_app) return command::EnumTempDrivers{};
        if (*cleanup_app) return cleanup;
        if (*status_app) return command::Status{};
        if (*repair_app) return firewall_repair;
        return firewall_cleanup;
    }
};

// What --help prints for the program or one subcommand.
std::string help_text(const std::optional<std::string>& subcommand) {
    Parser parser;
    std::vector<std::string> reversed{"--help"};
    if (subcommand) reversed.push_back(*subcommand);
    try {
        parser.app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return common::parser_exit(parser.app, error).out;
    }
    return {};
}

}  // namespace

ParseOutcome parse_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return ParserExit{2, "", help_text(std::nullopt)};
    Parser parser;
    // The parser takes "--name=" for a missing value; it is an empty one, as "--name ''" is.
    std::vector<std::string> reversed;
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
        if (arg->starts_with("--") && arg->find('=') == arg->size() - 1) {
            reversed.emplace_back();
            reversed.push_back(arg->substr(0, arg->size() - 1));
        } else {
            reversed.push_back(*arg);
        }
    }
    try {
        parser.app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return common::parser_exit(parser.app, error);
    }
    if (*parser.help_app) {
        if (parser.help_topic.empty()) return ParserExit{0, help_text(std::nullopt), ""};
        if (parser.help_topic.size() > 1 || parser.help_topic[0] == "help") {
            return ParserExit{2, "", "the help subcommand takes one subcommand name\n"};
        }
        try {
            (void)parser.app.get_subcommand(parser.help_topic[0]);
        } catch (const CLI::OptionNotFound&) {
            return ParserExit{2, "", "unrecognized subcommand '" + parser.help_topic[0] + "'\n"};
        }
        return ParserExit{0, help_text(parser.help_topic[0]), ""};
    }
    return Cli{parser.trace_id, parser.response_file, parser.chosen_command()};
}

}  // namespace vokta::driver_helper
