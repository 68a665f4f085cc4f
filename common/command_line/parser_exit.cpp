#include "common/command_line/parser_exit.hpp"

#include <sstream>

#include <CLI/CLI.hpp>

namespace vokta::common {

ParserExit parser_exit(const CLI::App& app, const CLI::Error& error) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app.exit(error, out, err);
    return {code == 0 ? 0 : 2, out.str(), err.str()};
}

}  // namespace vokta::common
