#pragma once
// The web app's commands of the LAN server: upload and iOS-check sessions (a token, the address
// the phone opens and its QR code) and the LAN and cloud install information of the phone app.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lan_upload {

commands::CommandEntries lan_server_command_entries();

}  // namespace vokta::lan_upload
