#include "desktop/bridge/firmware_flash/flash_event.hpp"

#include <algorithm>
#include <cmath>

namespace vokta::firmware_flash {

FirmwareFlashEvent progress_snapshot(const PhaseRecord& phase, SteadyTime now) {
    const auto elapsed = std::max(now - phase.started, SteadyTime::duration::zero());
    float ratio = 0.0F;
    if (phase.expected != std::chrono::nanoseconds::zero()) {
        ratio = std::chrono::duration<float>(elapsed).count() / std::chrono::duration<float>(phase.expected).count();
    }
    float value = std::isnan(ratio) ? phase.floor : std::max(ratio, phase.floor);
    value = std::min(std::max(value, 0.0F), progress_cap);
    const auto left = phase.expected - std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
    const auto eta_ms = left > std::chrono::nanoseconds::zero() ? static_cast<std::uint64_t>(left.count() / 1'000'000)
                                                                : std::uint64_t{0};
    return FirmwareFlashEvent{"progress", "", false, phase.name, value, eta_ms};
}

FirmwareFlashEvent log_event(std::string_view line) {
    return FirmwareFlashEvent{"log", std::string(line), false, "", 0.0F, 0};
}

FirmwareFlashEvent done_event(bool success) { return FirmwareFlashEvent{"done", "", success, "", 1.0F, 0}; }

}  // namespace vokta::firmware_flash
