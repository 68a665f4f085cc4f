#pragma once
// The web app's update commands: the check, which remembers what it was offered, and the
// download of that offer.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::app_update {

commands::CommandEntries app_update_command_entries();

}  // namespace vokta::app_update
