#pragma once
// The session recorder's view of the cursor link: its route and cursor rate from the link's
// state, found in the application's managed states when the recorder asks.
#include <functional>
#include <memory>

#include "desktop/diagnostics/diag_session/phone_diagnostics.hpp"
#include "platform/window_shell/state_registry.hpp"

namespace vokta::lib {

std::function<std::shared_ptr<diag_session::PhoneDiagnostics>()> phone_diagnostics(
    const std::shared_ptr<platform::window_shell::StateRegistry>& states);

}  // namespace vokta::lib
