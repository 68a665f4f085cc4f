#include "platform/device_nodes/windows_command_line.hpp"

#include <cstddef>

namespace vokta::platform {

std::vector<std::string> split_windows_parameters(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool in_argument = false;  // an argument has begun, even if it stays empty ("")
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_argument) {
                out.push_back(std::move(current));
                current.clear();
                in_argument = false;
            }
            ++i;
            continue;
        }
        in_argument = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < text.size() && text[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < text.size() && text[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
                // An even run leaves the quote to toggle quoting below.
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (in_argument) out.push_back(std::move(current));
    return out;
}

}  // namespace vokta::platform
