#pragma once
// The web app's command that answers a remote picture from the remote-image cache.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::remote_images {

commands::CommandEntries remote_image_command_entries();

}  // namespace vokta::remote_images
