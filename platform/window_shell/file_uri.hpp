#pragma once
// The file:// URI of a local path, escaped the way the system's handlers decode it again, so that
// a name holding "%", "#" or "?" still names that very file.
#include <filesystem>
#include <string>

#include "platform/error.hpp"

namespace vokta::platform::window_shell {

// Absolute paths only; a relative one is an error.
Result<std::string> file_uri(const std::filesystem::path& path);

}  // namespace vokta::platform::window_shell
