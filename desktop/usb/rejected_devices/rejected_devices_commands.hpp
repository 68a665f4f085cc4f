#pragma once
// The web app's command of the rejected-device list: `rejected_devices_refresh`.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::rejected_devices {

commands::CommandEntries rejected_devices_command_entries();

}  // namespace vokta::rejected_devices
