#pragma once
// Deleting a file and emptying one in place, for clean-ups that must not stop a writer holding
// the file open: an emptied file keeps its identity, and the writer goes on appending to it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/error.hpp"

namespace vokta::platform {

// Deletes the file (a symbolic link at the path is removed itself, never its target).
Result<void> remove_file(const std::filesystem::path& path);

// The length of the file a path names, following links.
Result<std::uint64_t> file_length(const std::filesystem::path& path);

// Opens the existing regular file for writing and sets its length to 0; it is never created, and
// a link or anything but a regular file at the path fails instead of being opened.
Result<void> truncate_file(const std::filesystem::path& path);

// At most `limit` bytes from the start of the regular file at the path; a link or anything but a
// regular file there fails instead of being read.
Result<std::string> read_file_prefix(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace vokta::platform
