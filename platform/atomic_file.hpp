#pragma once
// Whole-file reads and crash-safe whole-file replacement: a reader of the target sees either the
// old bytes or the new ones, never a mix, even across a power cut.
#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/random.hpp"

namespace vokta::platform {

// Writes `bytes` to a fresh temporary file beside `target`, syncs it, renames it over `target`
// and syncs the folder. Until the rename, a failure removes the temporary file and leaves the
// target as it was; a failure of the last folder sync is reported with the new bytes in place.
// The temporary name's randomness comes from `random`.
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes, RandomSource& random);

// The same with system_random().
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The name write_file_atomic gives its temporary file for a file called `name`:
// ".<name>.<16 hex digits>.tmp", the digits from `random`.
Result<std::string> temporary_name_for(std::string_view name, RandomSource& random);

// How long a temporary file of write_file_atomic must have gone unchanged before a sweep takes
// it for the leftover of a writer that was stopped: far longer than any write takes, so the file
// of a writer still at work, in this process or another, is never removed.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Removes what writers of `target` that were stopped before their rename left beside it: regular
// files under write_file_atomic's temporary names for exactly that file name, unchanged for
// kStaleTemporaryAge. Links (never followed), folders and all other names stay. Called when a
// store is opened; a file that cannot be removed is left for the next opening.
void sweep_stale_temporaries(const std::filesystem::path& target);

// The same for the files `names` of `folder`, in one pass over the folder.
void sweep_stale_temporaries(const std::filesystem::path& folder, std::span<const std::string> names);

Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vokta::platform
