#include "desktop/shell/lib/boot.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "common/time.hpp"
#include "common/build_info.hpp"
#include "platform/host.hpp"

namespace vokta::lib {

void log_boot_milestone(std::string_view message, BootInstant start) {
    VOKTA_LOG_INFO(kLogTarget, message, {"elapsed_ms", common::elapsed_ms(start, std::chrono::steady_clock::now())});
}

vokta_pal::UsbEvent boot_record() {
    return vokta_pal::UsbEvent::make(vokta_pal::UsbSeverity::Info, vokta_pal::UsbStep::Enumerate,
                                     fmt::format("vokta started; core v{} on {}", common::kAppVersion,
                                                 platform::host_platform_name()))
        .with_code("core.boot");
}

}  // namespace vokta::lib
