#pragma once
// The web app's command for a QR code of any text it shows.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lan_upload {

commands::CommandEntries qr_svg_command_entries();

}  // namespace vokta::lan_upload
