#include "desktop/lib/boot.hpp"

#include "common/log/log.hpp"
#include "common/time.hpp"

namespace vokta::lib {

void log_boot_milestone(std::string_view message, BootInstant start) {
    VOKTA_LOG_INFO(kLogTarget, message,
                   {"elapsed_ms", common::elapsed_ms(start, std::chrono::steady_clock::now())});
}

}  // namespace vokta::lib
