#pragma once
// The web app's commands over the installation's cloud identity: the service's start-up record,
// making sure a session exists, asking the service who it is, signing out, and the stored
// identity without any network.
#include "core/api/error.hpp"
#include "core/api/identity.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::session {

// A failed sign-out has already forgotten the user here; the error carries the identity that
// remains, under "identity" of its details, so the web app never keeps showing the user.
core::api::ApiError with_remaining_identity(core::api::ApiError error, const core::api::SessionIdentity& identity);

commands::CommandEntries session_command_entries();

}  // namespace vokta::session
