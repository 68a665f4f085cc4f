#include "desktop/base/commands/diag_events.hpp"

#include "common/log/log.hpp"
#include "desktop/base/commands/log_target.hpp"

namespace vokta::commands {

void emit_diag(platform::window_shell::AppHandle& app, const vokta_pal::UsbEvent& event) {
    if (auto sent = app.emit(kDiagEvent, vokta_pal::usb_event_json(event)); !sent) {
        VOKTA_LOG_WARN(kLogTarget, "emit diag event failed: " + sent.error().text);
    }
}

}  // namespace vokta::commands
