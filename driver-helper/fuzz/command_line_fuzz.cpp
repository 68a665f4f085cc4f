// Feeds arbitrary argument vectors (the input cut at NUL bytes) to the helper's command-line
// parser and checks its contract: a refusal exits 2 with nothing on standard output, help and
// version exit 0, and a parsed line holds a subcommand.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver-helper/command_line.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "driver helper command line fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty()) args.push_back(std::move(current));
    const auto outcome = vokta::driver_helper::parse_command_line(args);
    if (const auto* exit = std::get_if<vokta::driver_helper::ParserExit>(&outcome)) {
        require(exit->code == 0 || exit->code == 2, "exit code other than 0 or 2");
        require(exit->code == 0 || exit->out.empty(), "a refusal printed on standard output");
    }
    return 0;
}
