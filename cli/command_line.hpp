#pragma once
// The command line of vokta-cli: one record per run, or the exit the parser decided on (help,
// version, a usage error).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/command_line/parser_exit.hpp"

#include "vokta_version.hpp"

namespace vokta::cli {

inline constexpr const char* kProgramName = "vokta-cli";
inline constexpr const char* kProgramVersion = vokta::kVersion;

namespace command {
struct Enumerate {};
struct AoaActivate {
    std::string platform_id;
    std::uint64_t reenum_ms = 3000;
};
struct HidKeyboardTest {
    std::string platform_id;
};
struct RawTestStatus {};
struct RawTestOrientation {
    std::string target;
};
struct RawTestTap {
    double x = 0;
    double y = 0;
};
struct RawTestStop {};
using RawTest = std::variant<RawTestStatus, RawTestOrientation, RawTestTap, RawTestStop>;
struct Logcat {
    std::optional<std::string> serial;
    bool clear = false;
    bool follow = false;
};
}  // namespace command

using CliCommand =
    std::variant<command::Enumerate, command::AoaActivate, command::HidKeyboardTest, command::RawTest, command::Logcat>;

struct Cli {
    bool json = false;
    CliCommand command;
};

// The parser's own ending: what it printed and the exit code.
using ParserExit = common::ParserExit;

using ParseOutcome = std::variant<Cli, ParserExit>;

// `args` without the program name.
ParseOutcome parse_command_line(const std::vector<std::string>& args);

}  // namespace vokta::cli
