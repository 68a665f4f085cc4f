#include "desktop/lib/diag_events.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/lib/boot.hpp"
#include "desktop/lib/build_info.hpp"
#include "platform/host.hpp"

namespace vokta::lib {

void emit_diag(platform::window_shell::AppHandle& app, const vokta_pal::UsbEvent& event) {
    if (auto sent = app.emit(kDiagEvent, vokta_pal::usb_event_json(event)); !sent) {
        VOKTA_LOG_WARN(kLogTarget, "emit diag event failed: " + sent.error().text);
    }
}

vokta_pal::UsbEvent boot_record() {
    return vokta_pal::UsbEvent::make(vokta_pal::UsbSeverity::Info, vokta_pal::UsbStep::Enumerate,
                                     fmt::format("vokta started; core v{} on {}", kAppVersion,
                                                 platform::host_platform_name()))
        .with_code("core.boot");
}

}  // namespace vokta::lib
