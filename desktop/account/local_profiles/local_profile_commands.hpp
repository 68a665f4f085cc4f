#pragma once
// The web app's commands for profiles kept on this computer: `local_profile_read` {args: {file}}
// answers {text}; `local_profile_write` {args: {file, text}} answers null.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::local_profiles {

commands::CommandEntries local_profile_command_entries();

}  // namespace vokta::local_profiles
