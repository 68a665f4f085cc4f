#pragma once
// A folder whose contents only the current user may change, for files another (possibly
// elevated) program will trust: created owner-only when missing, refused when it exists but is
// not a plain folder of this user or others may write into it.
#include <filesystem>

#include "platform/error.hpp"

namespace vokta::platform {

// Creates `folder` (its parent must exist) readable and writable by the user alone, or checks
// the one that is there. A symbolic link in its place is refused, not followed.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

// The same check of a folder that must already be there; nothing is created.
Result<void> check_private_folder(const std::filesystem::path& folder);

}  // namespace vokta::platform
