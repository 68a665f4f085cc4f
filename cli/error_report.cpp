#include "cli/error_report.hpp"

#include <fmt/format.h>

namespace vokta::cli {
namespace {

// The first line after `first`, the following ones after `rest`.
void append_indented(std::string& out, const std::string& text, const std::string& first, const std::string& rest) {
    std::size_t start = 0;
    bool leading = true;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        out += leading ? first : rest;
        out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
        out += '\n';
        if (end == std::string::npos) break;
        start = end + 1;
        leading = false;
    }
}

}  // namespace

std::string format_error_report(const CliError& error) {
    std::string out = "Error: " + error.message + "\n";
    if (error.causes.empty()) return out;
    out += "\nCaused by:\n";
    if (error.causes.size() == 1) {
        append_indented(out, error.causes.front(), "    ", "    ");
        return out;
    }
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
        append_indented(out, error.causes[i], fmt::format("{:>5}: ", i), "       ");
    }
    return out;
}

}  // namespace vokta::cli
