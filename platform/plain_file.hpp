#pragma once
// Writing a whole file in place at a path another program chose, without following a symbolic
// link there: a link planted at the path fails the write instead of redirecting it.
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

// Creates or truncates the file and writes exactly `bytes`.
Result<void> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vokta::platform
