#pragma once
// The error of a failed OS call: the system's error number and its text in the form
// "<system message> (os error <n>)", which the log-line sanitiser recognises.
#include <expected>
#include <string>

namespace vokta::platform {

struct Error {
    int code = 0;      // errno on Linux, the Win32 error code on Windows
    std::string text;  // "<system message> (os error <code>)", or a plain text when code is 0
};

// The Error for an errno value.
Error os_error(int code);

// The Error for errno as it stands right now.
Error last_os_error();

template <class T>
using Result = std::expected<T, Error>;

}  // namespace vokta::platform
