#pragma once
// A folder whose contents only the current user may change, for files another (possibly
// elevated) program will trust: created owner-only when missing, refused when it exists but is
// not a plain folder of this user or others may write into it.
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

// Creates `folder` (its parent must exist) readable and writable by the user alone, or checks
// the one that is there. A symbolic link in its place is refused, not followed.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

// The same check of a folder that must already be there; nothing is created.
Result<void> check_private_folder(const std::filesystem::path& folder);

// A working folder for one job: new inside `parent` (named `prefix` and six random characters,
// never one that was there before this call), owner-only and checked. `parent` is made or checked
// as by ensure_private_folder first, its own missing parents made, so nobody else can rename or
// replace anything inside. The caller removes the folder when the job is done.
Result<std::filesystem::path> make_fresh_private_folder(const std::filesystem::path& parent,
                                                        std::string_view prefix);

// The same for a folder in the shared temporary folder, for a process that has no folder of the
// user's own: its name is random, so nobody can make it first. The temporary folder itself is
// not checked; it is expected to be shared.
Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

// Whether a file inside a private folder is still as this user left it before another program
// reads it by its path: a regular file (a link is refused, not followed) of this user that others
// may not write.
Result<void> check_private_file(const std::filesystem::path& file);

}  // namespace vokta::platform
