#pragma once
// The web app's commands over the user's cloud profiles: list, read, create, save a new version,
// duplicate and delete; then the template catalogue and the share codes. Nothing is cached here:
// every call goes to the service.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::profiles {

commands::CommandEntries profile_command_entries();
commands::CommandEntries template_command_entries();
commands::CommandEntries share_code_command_entries();

}  // namespace vokta::profiles
