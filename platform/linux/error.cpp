#include "platform/error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

namespace vokta::platform {
namespace {

// strerror_r comes in a GNU flavour (returns the text) and an XSI one (fills the buffer);
// these two overloads accept whichever the C library declares.
[[maybe_unused]] const char* strerror_text(const char* gnu_result, const char* /*buffer*/) { return gnu_result; }
[[maybe_unused]] const char* strerror_text(int xsi_result, const char* buffer) {
    return xsi_result == 0 ? buffer : "Unknown error";
}

}  // namespace

Error os_error(int code) {
    char buffer[256] = {};
    const char* message = strerror_text(::strerror_r(code, buffer, sizeof buffer), buffer);
    return Error{code, std::string(message) + " (os error " + std::to_string(code) + ")"};
}

Error last_os_error() { return os_error(errno); }

}  // namespace vokta::platform
