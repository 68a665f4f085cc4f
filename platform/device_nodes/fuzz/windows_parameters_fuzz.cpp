// Feeds arbitrary parameter text to the Windows argument splitter, checking that it ends and
// that it never makes up text: no argument is longer than the input, and a text without
// quotes or backslashes splits into exactly its blank-separated words.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/device_nodes/windows_command_line.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "windows parameters fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto arguments = vokta::platform::split_windows_parameters(text);
    std::size_t total = 0;
    for (const auto& argument : arguments) total += argument.size();
    require(total <= text.size(), "arguments longer than the text");
    if (text.find_first_of("\"\\") == std::string_view::npos) {
        std::string joined;
        for (const auto& argument : arguments) {
            require(!argument.empty(), "empty word without quotes");
            require(argument.find_first_of(" \t") == std::string::npos, "blank inside a word");
            joined += argument;
        }
        std::string words;
        for (const char c : text) {
            if (c != ' ' && c != '\t') words.push_back(c);
        }
        require(joined == words, "words changed");
    }
    return 0;
}
