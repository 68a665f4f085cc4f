#pragma once
// The payload of "vokta://firmware-flash": progress of the running phase, one line of the
// flashing tool's output, or the end of the run. All six keys are always present.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/bridge/firmware_flash/flash_progress.hpp"

namespace vokta::firmware_flash {

inline constexpr std::string_view flash_event_name = "vokta://firmware-flash";

// Progress events stop short of the end; only "done" carries 1.
inline constexpr float progress_cap = 0.95F;

struct FirmwareFlashEvent {
    std::string kind;  // "progress", "log" or "done"
    std::string line;
    bool success = false;
    std::string phase;
    float progress = 0.0F;  // written as null when not finite
    std::uint64_t eta_ms = 0;
    friend bool operator==(const FirmwareFlashEvent&, const FirmwareFlashEvent&) = default;
};

// The progress event of the phase at `now`: elapsed over expected, at least the floor, at most 0.95.
FirmwareFlashEvent progress_snapshot(const PhaseRecord& phase, SteadyTime now);
FirmwareFlashEvent log_event(std::string_view line);
FirmwareFlashEvent done_event(bool success);

}  // namespace vokta::firmware_flash

template <>
struct vokta::json::Record<vokta::firmware_flash::FirmwareFlashEvent> {
    using T = vokta::firmware_flash::FirmwareFlashEvent;
    static constexpr std::string_view name = "FirmwareFlashEvent";
    static constexpr auto fields = std::tuple{field("kind", &T::kind),         field("line", &T::line),
                                              field("success", &T::success),   field("phase", &T::phase),
                                              field("progress", &T::progress), field("etaMs", &T::eta_ms)};
};
