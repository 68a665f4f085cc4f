#pragma once
// Where the system keeps its files, by the platform's conventions (the XDG base directories on
// Linux). Every folder is built from variables read through env(); nullopt means the variables
// it is built from are all unset or unusable. Relative values (of XDG variables, HOME and TMPDIR)
// are ignored, as XDG requires.
#include <filesystem>
#include <optional>

#include "platform/error.hpp"

namespace vokta::platform {

// Per-user settings: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> roaming_app_data();

// Per-user data: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> local_app_data();

// Machine-wide state: /var/lib when this process may write there, else $XDG_STATE_HOME,
// else $HOME/.local/state.
std::optional<std::filesystem::path> program_data();

// Per-user files that may be thrown away, the user's own working folders among them:
// $XDG_CACHE_HOME, else $HOME/.cache. Unlike temp(), never shared with other users.
std::optional<std::filesystem::path> user_cache();

// Temporary files: $TMPDIR, else /tmp. Shared by every user of the machine: nothing goes there
// under a name someone else could guess.
std::optional<std::filesystem::path> temp();

// Read-only resources: $VOKTA_RESOURCE_DIR when set (a build tree points it at its sources),
// else share/vokta beside the installed program (<exe dir>/../share/vokta). The folder's
// existence is not checked.
std::optional<std::filesystem::path> resources();

// The absolute path of the running program.
Result<std::filesystem::path> current_exe();

}  // namespace vokta::platform
