#pragma once
// Deleting a file and emptying one in place, for clean-ups that must not stop a writer holding
// the file open: an emptied file keeps its identity, and the writer goes on appending to it.
#include <cstdint>
#include <filesystem>

#include "platform/error.hpp"

namespace vokta::platform {

// Deletes the file (a symbolic link at the path is removed itself, never its target).
Result<void> remove_file(const std::filesystem::path& path);

// The length of the file a path names, following links.
Result<std::uint64_t> file_length(const std::filesystem::path& path);

// Opens the existing file for writing and sets its length to 0; it is never created.
Result<void> truncate_file(const std::filesystem::path& path);

}  // namespace vokta::platform
