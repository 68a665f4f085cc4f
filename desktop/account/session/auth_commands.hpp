#pragma once
// The web app's account commands: e-mail codes, registration and sign-in by e-mail or user name,
// the password reset, and the signed-in user's e-mail address and password. Their arguments and
// answers carry secrets: nothing of them is logged.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::session {

commands::CommandEntries auth_command_entries();

}  // namespace vokta::session
