#include "cli/command_line.hpp"

#include <algorithm>
#include <charconv>

#include <CLI/CLI.hpp>

namespace vokta::cli {
namespace {

// Plain decimal digits that fit 64 bits; the library's own conversion lets "-1" wrap around.
std::optional<std::uint64_t> parse_u64(const std::string& text) {
    std::uint64_t value = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Parser {
    CLI::App app{"Vokta M0 technical validation CLI", kProgramName};
    bool json = false;
    command::AoaActivate activate;
    command::HidKeyboardTest keyboard;
    command::RawTestOrientation orientation;
    command::RawTestTap tap;
    command::Logcat logcat;
    std::vector<std::string> help_topic;
    std::string reenum_text = "3000";

    CLI::App* enumerate = nullptr;
    CLI::App* aoa_activate = nullptr;
    CLI::App* hid_keyboard_test = nullptr;
    CLI::App* raw_test = nullptr;
    CLI::App* raw_status = nullptr;
    CLI::App* raw_orientation = nullptr;
    CLI::App* raw_tap = nullptr;
    CLI::App* raw_stop = nullptr;
    CLI::App* logcat_command = nullptr;
    CLI::App* help = nullptr;

    Parser() {
        app.set_version_flag("-V,--version", std::string(kProgramName) + " " + kProgramVersion);
        // The global flag is accepted after the subcommand name too.
        app.fallthrough();
        app.add_flag("--json", json, "Emit machine-readable JSON lines instead of human text");
        app.require_subcommand(1);

        enumerate = app.add_subcommand("enumerate", "List USB devices visible to libusb, with AOA detection");

        aoa_activate = app.add_subcommand("aoa-activate",
                                          "Run the 8-step AOA activation sequence against `<platform_id>`");
        aoa_activate->add_option("PLATFORM_ID", activate.platform_id, "Device platform id (as printed by `enumerate`)")
            ->required();
        aoa_activate->add_option("--reenum-ms", reenum_text, "Re-enumeration timeout in milliseconds")
            ->type_name("REENUM_MS")
            ->capture_default_str()
            // No description: it would be appended to the value name in the help.
            ->check(CLI::Validator(
                [](const std::string& text) {
                    return parse_u64(text) ? std::string() : "Value " + text + " is not an unsigned 64-bit integer";
                },
                "", "UINT64"));

        hid_keyboard_test = app.add_subcommand("hid-keyboard-test",
                                               "Run the AOA HID keyboard test against an already-AOA device");
        hid_keyboard_test->add_option("PLATFORM_ID", keyboard.platform_id)->required();

        raw_test = app.add_subcommand("raw-test",
                                      "Control the Diagnostics > Ruzadi raw Touch test in a running desktop app");
        raw_test->require_subcommand(1);
        raw_status = raw_test->add_subcommand("status",
                                              "Show whether the diagnostics test is active and its merged-log path");
        raw_orientation = raw_test->add_subcommand(
            "orientation", "Force the phone test surface to portrait/landscape/reverseLandscape");
        raw_orientation->add_option("TARGET", orientation.target)->required();
        raw_tap = raw_test->add_subcommand("tap",
                                           "Inject one uncalibrated identity Touch HID tap (percent coordinates)");
        raw_tap->add_option("X", tap.x)->required();
        raw_tap->add_option("Y", tap.y)->required();
        raw_stop = raw_test->add_subcommand("stop", "Close the phone surface, test log and Touch HID session");

        logcat_command = app.add_subcommand("logcat", "Read the matching phone logs through adb");
        logcat_command->add_option("--serial", logcat.serial, "Optional adb device serial")->option_text("SERIAL");
        logcat_command->add_flag("--clear", logcat.clear, "Clear logcat before reading");
        logcat_command->add_flag("--follow", logcat.follow,
                                 "Keep following instead of dumping the current buffer and exiting");

        help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
        help->add_option("COMMAND", help_topic);
    }

    // The first word of the help topic that names no subcommand at its level.
    std::optional<std::string> unknown_topic_word() const {
        const CLI::App* level = &app;
        for (const std::string& word : help_topic) {
            const auto subs = level->get_subcommands({});
            const auto found = std::ranges::find_if(subs, [&](const CLI::App* sub) { return sub->get_name() == word; });
            if (found == subs.end()) return word;
            level = *found;
        }
        return std::nullopt;
    }

    // A level that needs a subcommand got none.
    bool subcommand_missing() const {
        return app.get_subcommands().empty() || (*raw_test && raw_test->get_subcommands().empty());
    }
};

// What --help prints for the subcommand at `path` (empty: the program), so that the "help"
// subcommand and a level given alone print the same text with the same usage line.
std::string help_text(const std::vector<std::string>& path) {
    Parser parser;
    std::vector<std::string> reversed{"--help"};
    reversed.insert(reversed.end(), path.rbegin(), path.rend());
    try {
        parser.app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return common::parser_exit(parser.app, error).out;
    }
    return {};
}

}  // namespace

ParseOutcome parse_command_line(const std::vector<std::string>& args) {
    Parser parser;
    // A level with nothing after it prints its help as a usage error.
    if (args.empty()) return ParserExit{2, "", help_text({})};
    if (args.size() == 1 && args[0] == "raw-test") return ParserExit{2, "", help_text(args)};

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        parser.app.parse(reversed);
    } catch (const CLI::RequiredError& error) {
        // The parser checks for a missing subcommand before it looks at words it could not
        // place, so a mistyped subcommand would be reported as a missing one.
        const std::vector<std::string> unplaced = parser.app.remaining(true);
        if (parser.subcommand_missing() && !unplaced.empty()) {
            // The error joins its words back to front.
            return common::parser_exit(parser.app, CLI::ExtrasError({unplaced.rbegin(), unplaced.rend()}));
        }
        return common::parser_exit(parser.app, error);
    } catch (const CLI::ParseError& error) {
        return common::parser_exit(parser.app, error);
    }

    if (*parser.help) {
        if (const auto unknown = parser.unknown_topic_word()) {
            return ParserExit{2, "", "unrecognized subcommand '" + *unknown + "'\n"};
        }
        return ParserExit{0, help_text(parser.help_topic), ""};
    }

    Cli cli;
    cli.json = parser.json;
    if (*parser.enumerate) {
        cli.command = command::Enumerate{};
    } else if (*parser.aoa_activate) {
        parser.activate.reenum_ms = parse_u64(parser.reenum_text).value_or(0);
        cli.command = parser.activate;
    } else if (*parser.hid_keyboard_test) {
        cli.command = parser.keyboard;
    } else if (*parser.raw_test) {
        if (*parser.raw_status) {
            cli.command = command::RawTest{command::RawTestStatus{}};
        } else if (*parser.raw_orientation) {
            cli.command = command::RawTest{parser.orientation};
        } else if (*parser.raw_tap) {
            cli.command = command::RawTest{parser.tap};
        } else {
            cli.command = command::RawTest{command::RawTestStop{}};
        }
    } else {
        cli.command = parser.logcat;
    }
    return cli;
}

}  // namespace vokta::cli
