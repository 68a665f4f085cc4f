#include "driver-helper/command_line.hpp"

#include <gtest/gtest.h>

namespace vokta::driver_helper {
namespace {

Cli parsed(const std::vector<std::string>& args) {
    auto outcome = parse_command_line(args);
    if (auto* exit = std::get_if<ParserExit>(&outcome)) {
        ADD_FAILURE() << "refused: " << exit->err;
        return {};
    }
    return std::get<Cli>(outcome);
}

TEST(CommandLine, GlobalsBeforeOrAfterTheSubcommandAndRepeatablesInOrder) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--trace-id", "t", "--response-file=/r", "inspect", "--vid", "18d1", "--vid=0x2717", "--pid", "4ee7"},
             {"inspect", "--vid=18d1", "--trace-id=t", "--vid", "0x2717", "--response-file", "/r", "--pid=4ee7"}}) {
        const Cli cli = parsed(args);
        EXPECT_EQ(cli.trace_id, "t");
        EXPECT_EQ(cli.response_file, "/r");
        const auto& inspect = std::get<command::Inspect>(cli.command);
        EXPECT_EQ(inspect.vid, (std::vector<std::string>{"18d1", "0x2717"}));
        EXPECT_EQ(inspect.pid, (std::vector<std::string>{"4ee7"}));
    }
    EXPECT_EQ(parsed({"status", "--trace-id="}).trace_id, "");
    EXPECT_EQ(parsed({"status"}).trace_id, std::nullopt);
}

TEST(CommandLine, OptionsReachTheHandlerUncheckedWithTheirDefaults) {
    const auto cleanup = std::get<command::Cleanup>(
        parsed({"cleanup", "--purge-state", "--oem-inf", "oem3.inf", "--oem-inf", "oem1.inf"}).command);
    EXPECT_TRUE(cleanup.purge_state);
    EXPECT_FALSE(cleanup.all);
    EXPECT_EQ(cleanup.oem_inf, (std::vector<std::string>{"oem3.inf", "oem1.inf"}));
    const auto bind = std::get<command::Bind>(parsed({"bind", "--instance-id", "USB\\X", "--dry-run"}).command);
    EXPECT_EQ(bind.manufacturer, "Merzo");
    EXPECT_EQ(bind.product, "VoktaM0");
    EXPECT_TRUE(bind.dry_run);
    EXPECT_EQ(bind.state_file, std::nullopt);
    const auto repair = std::get<command::FirewallRepair>(
        parsed({"firewall-repair", "--exe-path", "/v", "--interface-id", "eth0", "--protocol", "udp", "--protocol",
                "tcp", "--expected-plan-fingerprint", "f"})
            .command);
    EXPECT_EQ(repair.protocol, (std::vector<std::string>{"udp", "tcp"}));
}

TEST(CommandLine, RefusalsExitTwoWithNothingOnStandardOutput) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--trace-id", "t"},
        {"status", "--bogus"},
        {"frobnicate"},
        {"status", "--trace-id", "a", "--trace-id", "b"},
        {"--trace-id", "a", "status", "--trace-id", "b"},
        {"bind"},
        {"restore", "--state-file"},
        {"status", "extra"},
        {"bind", "--instance-id", "a", "--instance-id", "b"},
    };
    for (const auto& args : refused) {
        const auto outcome = parse_command_line(args);
        const auto* exit = std::get_if<ParserExit>(&outcome);
        ASSERT_NE(exit, nullptr) << (args.empty() ? "" : args.back());
        EXPECT_EQ(exit->code, 2);
        EXPECT_TRUE(exit->out.empty());
        EXPECT_FALSE(exit->err.empty());
    }
    const auto none = std::get<ParserExit>(parse_command_line({}));
    EXPECT_NE(none.err.find("Vokta elevated local system configuration helper"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionExitZeroOnStandardOutput) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"inspect", "--help"}, {"help"}, {"help", "bind"}, {"--version"}}) {
        const auto exit = std::get<ParserExit>(parse_command_line(args));
        EXPECT_EQ(exit.code, 0) << args.front();
        EXPECT_FALSE(exit.out.empty());
    }
    EXPECT_NE(std::get<ParserExit>(parse_command_line({"help", "inspect"})).out.find("--vid"), std::string::npos);
    EXPECT_EQ(std::get<ParserExit>(parse_command_line({"help", "nothing"})).code, 2);
}

// The cleanup handler takes `--all` only when no `--oem-inf` is given, and purges with or without it.
TEST(CommandLine, CleanupHelpSaysHowTheHandlerCombinesItsOptions) {
    const std::string help = std::get<ParserExit>(parse_command_line({"help", "cleanup"})).out;
    EXPECT_EQ(help.find("ignores `--oem-inf`"), std::string::npos) << help;
    EXPECT_EQ(help.find("Requires `--all`"), std::string::npos) << help;
    EXPECT_NE(help.find("Has no effect when `--oem-inf` names any"), std::string::npos) << help;
    EXPECT_NE(help.find("with or without `--all`"), std::string::npos) << help;
}

}  // namespace
}  // namespace vokta::driver_helper
