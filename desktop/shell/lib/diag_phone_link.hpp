#pragma once
// The diagnostics' views of the cursor link: the session recorder's (its route and cursor rate
// from the link's state, found in the application's managed states when the recorder asks) and
// the serial diagnostics' cursor rate.
#include <functional>
#include <memory>

#include "desktop/bridge/serial_status/serial_status.hpp"
#include "desktop/diagnostics/diag_session/phone_diagnostics.hpp"
#include "platform/window_shell/state_registry.hpp"

namespace vokta::cursor_link {
class CursorLinkState;
}

namespace vokta::lib {

std::function<std::shared_ptr<diag_session::PhoneDiagnostics>()> phone_diagnostics(
    const std::shared_ptr<platform::window_shell::StateRegistry>& states);

// The serial diagnostics' view of the same link: the rate its cursor stream aims at right now.
std::shared_ptr<serial_status::CursorTargetRate> cursor_target_rate(std::shared_ptr<cursor_link::CursorLinkState> state);

}  // namespace vokta::lib
