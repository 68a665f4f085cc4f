#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vokta::cli {
namespace {

ParserExit exit_of(const std::vector<std::string>& args) {
    auto outcome = parse_command_line(args);
    if (auto* exit = std::get_if<ParserExit>(&outcome)) return *exit;
    ADD_FAILURE() << "parsed although it should not";
    return {};
}

Cli parsed(const std::vector<std::string>& args) {
    auto outcome = parse_command_line(args);
    if (auto* cli = std::get_if<Cli>(&outcome)) return *cli;
    const auto& exit = std::get<ParserExit>(outcome);
    ADD_FAILURE() << "refused: " << exit.err << exit.out;
    return {};
}

TEST(CommandLine, NothingAfterALevelPrintsItsHelpAsAUsageError) {
    const ParserExit top = exit_of({});
    EXPECT_EQ(top.code, 2);
    EXPECT_TRUE(top.out.empty());
    EXPECT_NE(top.err.find("Vokta M0 technical validation CLI"), std::string::npos);
    EXPECT_NE(top.err.find("aoa-activate"), std::string::npos);

    const ParserExit raw = exit_of({"raw-test"});
    EXPECT_EQ(raw.code, 2);
    EXPECT_NE(raw.err.find("orientation"), std::string::npos);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"--json"},
        {"frobnicate"},
        {"aoa-activate"},
        {"aoa-activate", "bus-001/addr-005", "--reenum-ms", "-1"},
        {"aoa-activate", "bus-001/addr-005", "--reenum-ms", "1.5"},
        {"raw-test", "tap", "10", "abc"},
        {"raw-test", "orientation"},
        {"enumerate", "--bogus"},
        {"hid-keyboard-test"},
    };
    for (const auto& args : cases) {
        const ParserExit exit = exit_of(args);
        EXPECT_EQ(exit.code, 2) << args.front();
        EXPECT_FALSE(exit.err.empty()) << args.front();
    }
}

TEST(CommandLine, HelpAndVersionExitWithZeroOnStandardOutput) {
    const ParserExit version = exit_of({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "vokta-cli 0.10.3100\n");
    EXPECT_EQ(exit_of({"-V"}).out, "vokta-cli 0.10.3100\n");

    const ParserExit help = exit_of({"aoa-activate", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Re-enumeration timeout in milliseconds"), std::string::npos);
    EXPECT_NE(help.out.find("REENUM_MS"), std::string::npos);

    const ParserExit help_command = exit_of({"help", "logcat"});
    EXPECT_EQ(help_command.code, 0);
    EXPECT_NE(help_command.out.find("Clear logcat before reading"), std::string::npos);
    EXPECT_EQ(exit_of({"help"}).code, 0);
}

TEST(CommandLine, HelpShowsTheReenumerationDefault) {
    EXPECT_NE(exit_of({"aoa-activate", "--help"}).out.find("--reenum-ms REENUM_MS=3000"), std::string::npos);
}

// The "help" subcommand and a level given alone print what --help prints at that level, with
// the program name in the usage line; only the stream and the exit code differ.
TEST(CommandLine, HelpSubcommandAndBareLevelsPrintTheHelpOfTheirLevel) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> same_as;
        int code;
        std::string usage;
    };
    const std::vector<Case> cases = {
        {{"help"}, {"--help"}, 0, "Usage: vokta-cli [OPTIONS] SUBCOMMAND\n"},
        {{"help", "enumerate"}, {"enumerate", "--help"}, 0, "Usage: vokta-cli enumerate [OPTIONS]\n"},
        {{"help", "raw-test"}, {"raw-test", "--help"}, 0, "Usage: vokta-cli raw-test [OPTIONS] SUBCOMMAND\n"},
        {{"help", "raw-test", "tap"},
         {"raw-test", "tap", "--help"},
         0,
         "Usage: vokta-cli raw-test tap [OPTIONS] X Y\n"},
        {{}, {"--help"}, 2, "Usage: vokta-cli [OPTIONS] SUBCOMMAND\n"},
        {{"raw-test"}, {"raw-test", "--help"}, 2, "Usage: vokta-cli raw-test [OPTIONS] SUBCOMMAND\n"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const ParserExit reference = exit_of(c.same_as);
        ASSERT_EQ(reference.code, 0) << label;
        EXPECT_NE(reference.out.find(c.usage), std::string::npos) << label << reference.out;

        const ParserExit exit = exit_of(c.args);
        EXPECT_EQ(exit.code, c.code) << label;
        EXPECT_EQ(c.code == 0 ? exit.out : exit.err, reference.out) << label;
        EXPECT_TRUE((c.code == 0 ? exit.err : exit.out).empty()) << label;
    }
}

// A word where a subcommand belongs is named as unexpected, not reported as a missing
// subcommand; nothing at all after an option still is one.
TEST(CommandLine, UnknownSubcommandIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {{"nosuch"}, "The following argument was not expected: nosuch"},
        {{"--json", "nosuch"}, "The following argument was not expected: nosuch"},
        {{"raw-test", "nosuch"}, "The following argument was not expected: nosuch"},
        {{"nosuch", "--json", "more"}, "The following arguments were not expected: nosuch more"},
        {{"--json"}, "A subcommand is required"},
        {{"help", "nosuch"}, "unrecognized subcommand 'nosuch'"},
        {{"help", "raw-test", "nosuch"}, "unrecognized subcommand 'nosuch'"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.args);
        const ParserExit exit = exit_of(c.args);
        EXPECT_EQ(exit.code, 2) << label;
        EXPECT_EQ(exit.err.substr(0, exit.err.find('\n')), c.first_line) << label;
        EXPECT_TRUE(exit.out.empty()) << label;
    }
}

TEST(CommandLine, ParsesEverySubcommand) {
    const Cli before = parsed({"--json", "enumerate"});
    const Cli after = parsed({"enumerate", "--json"});
    EXPECT_TRUE(before.json);
    EXPECT_TRUE(after.json);
    EXPECT_TRUE(std::holds_alternative<command::Enumerate>(after.command));
    EXPECT_FALSE(parsed({"enumerate"}).json);

    const auto activate = std::get<command::AoaActivate>(parsed({"aoa-activate", "bus-001/addr-005"}).command);
    EXPECT_EQ(activate.platform_id, "bus-001/addr-005");
    EXPECT_EQ(activate.reenum_ms, 3000U);
    EXPECT_EQ(
        std::get<command::AoaActivate>(parsed({"aoa-activate", "x", "--reenum-ms", "18446744073709551615"}).command)
            .reenum_ms,
        18446744073709551615ULL);

    EXPECT_EQ(std::get<command::HidKeyboardTest>(parsed({"hid-keyboard-test", "p"}).command).platform_id, "p");

    const auto tap = std::get<command::RawTestTap>(
        std::get<command::RawTest>(parsed({"raw-test", "tap", "12.5", "1e1"}).command));
    EXPECT_EQ(tap.x, 12.5);
    EXPECT_EQ(tap.y, 10.0);
    const auto orientation = std::get<command::RawTestOrientation>(
        std::get<command::RawTest>(parsed({"raw-test", "orientation", "upsideDown"}).command));
    EXPECT_EQ(orientation.target, "upsideDown");
    EXPECT_TRUE(
        std::holds_alternative<command::RawTestStop>(std::get<command::RawTest>(parsed({"raw-test", "stop"}).command)));

    const auto logcat = std::get<command::Logcat>(parsed({"logcat", "--serial", "R58M", "--follow"}).command);
    EXPECT_EQ(logcat.serial, "R58M");
    EXPECT_TRUE(logcat.follow);
    EXPECT_FALSE(logcat.clear);
}

TEST(CommandLine, TapTakesInfinityAndNanInAnyCase) {
    const auto tap = std::get<command::RawTestTap>(
        std::get<command::RawTest>(parsed({"raw-test", "tap", "INF", "NaN"}).command));
    EXPECT_TRUE(std::isinf(tap.x));
    EXPECT_TRUE(std::isnan(tap.y));
}

}  // namespace
}  // namespace vokta::cli
