#pragma once
// How a Windows program reads its parameter text back into arguments (the rules of
// CommandLineToArgvW for everything after the program name), used where the simulated machine
// starts a program from such a text.
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform {

// Blanks and tabs separate arguments outside double quotes; 2n backslashes before a quote give n
// and toggle quoting, 2n+1 give n and a literal quote; "" inside quotes is a literal quote;
// other backslashes are literal.
std::vector<std::string> split_windows_parameters(std::string_view text);

}  // namespace vokta::platform
