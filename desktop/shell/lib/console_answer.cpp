#include "desktop/shell/lib/console_answer.hpp"

#include <CLI/CLI.hpp>

#include "vokta_version.hpp"

namespace vokta::lib {

std::optional<common::ParserExit> console_answer(const std::vector<std::string>& args) {
    CLI::App app{"Vokta: play touch-screen games on a phone with the PC's keyboard and mouse", "vokta"};
    app.set_version_flag("-V,--version", std::string("vokta ") + kVersion);
    // The window ignores other arguments; they must not turn into usage errors here.
    app.allow_extras();
    app.footer(
        "Without options it opens the Vokta window, which needs a display.\n\n"
        "Environment:\n"
        "  VOKTA_LAN_PORT     TCP port of the LAN pages for phones (8421)\n"
        "  VOKTA_CURSOR_PORT  UDP port of the cursor link to the phone app (8422)\n"
        "  SPDLOG_LEVEL       log filter, for example info,vokta_lib=debug\n"
        "  NO_COLOR           console colours off when set\n");
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return common::parser_exit(app, error);
    }
    return std::nullopt;
}

}  // namespace vokta::lib
