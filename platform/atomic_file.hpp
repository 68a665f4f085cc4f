#pragma once
// Whole-file reads and crash-safe whole-file replacement: a reader of the target sees either the
// old bytes or the new ones, never a mix, even across a power cut.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/random.hpp"

namespace vokta::platform {

// Writes `bytes` to a fresh temporary file beside `target`, syncs it, renames it over `target`
// and syncs the folder. Until the rename, a failure removes the temporary file and leaves the
// target as it was; a failure of the last folder sync is reported with the new bytes in place.
// The temporary name's randomness comes from `random`.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                         RandomSource& random);

// The same with system_random().
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vokta::platform
