#pragma once
// Durability of files and folders: what atomic file replacement needs from the OS.
#include <filesystem>

#include "platform/error.hpp"

namespace vokta::platform {

// Flushes a written file's data to the storage device.
Result<void> sync_file(const std::filesystem::path& file);

// Flushes a folder's entries (after a rename into it), so that the rename survives a crash.
Result<void> sync_folder(const std::filesystem::path& folder);

}  // namespace vokta::platform
