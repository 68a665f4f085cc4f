#pragma once
// How a console program's command-line parser ends a run by itself: help and version printed on
// standard output with exit code 0, a refused command line on standard error with exit code 2.
#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace vokta::common {

struct ParserExit {
    int code = 0;
    std::string out;
    std::string err;
};

// What the parser prints for `error`, and the exit code of the run.
ParserExit parser_exit(const CLI::App& app, const CLI::Error& error);

}  // namespace vokta::common
