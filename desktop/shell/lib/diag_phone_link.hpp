#pragma once
// The diagnostics' views of the cursor link: the session recorder's (its route and cursor rate
// from the link's state, found in the application's managed states when the recorder asks), the
// serial diagnostics' cursor rate and the log upload's description of the phone.
#include <functional>
#include <memory>

#include "desktop/bridge/serial_status/serial_status.hpp"
#include "desktop/diagnostics/diag_session/phone_diagnostics.hpp"
#include "desktop/diagnostics/feedback/feedback_commands.hpp"
#include "platform/window_shell/state_registry.hpp"

namespace vokta::cursor_link {
class CursorLinkState;
}

namespace vokta::lib {

std::function<std::shared_ptr<diag_session::PhoneDiagnostics>()> phone_diagnostics(
    const std::shared_ptr<platform::window_shell::StateRegistry>& states);

// The serial diagnostics' view of the same link: the rate its cursor stream aims at right now.
std::shared_ptr<serial_status::CursorTargetRate> cursor_target_rate(
    std::shared_ptr<cursor_link::CursorLinkState> state);

// The log upload's view: the phone the link's state reports, found in the managed states when an
// upload asks, with the trusted phone's app version from the pairing file.
feedback::FeedbackServices feedback_services(const std::shared_ptr<platform::window_shell::StateRegistry>& states);

}  // namespace vokta::lib
