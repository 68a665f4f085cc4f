#pragma once
// The bridge firmware's own load figures, one "LOAD:" line per measuring window, and the
// touch-move load clamp they drive: three windows in a row with dropped frames lower the link's
// touch-move cadence from 500 Hz to 250 Hz, three clean ones bring it back.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/record.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"

namespace vokta::serial_link {

// The link's latest statistics as reported to the diagnostics: the line as received (trimmed),
// its age, and its counters.
struct FirmwareLoadStats : FirmwareLoadCounters {
    std::string line;
    std::uint64_t age_ms = 0;
    friend bool operator==(const FirmwareLoadStats&, const FirmwareLoadStats&) = default;
};

inline constexpr std::uint32_t clamped_touch_cadence_hz = 250;
inline constexpr std::uint8_t clamp_engage_windows = 3;
inline constexpr std::uint8_t clamp_release_windows = 3;

// Whether the clamp may lower the cadence; on unless switched off in the settings.
std::atomic<bool>& load_clamp_enabled();

// None unless the trimmed line begins "LOAD:". Tokens are key=value with a decimal unsigned
// 32-bit value; malformed tokens and unknown keys are skipped, the last valid value of a key wins.
std::optional<FirmwareLoadCounters> parse_firmware_stats_line(std::string_view line);

// One window of the clamp, on the reader's thread.
void apply_load_clamp(SerialLinkState& state, const FirmwareLoadCounters& counters, bool enabled);

// What the reader does with a statistics line: log it, run the clamp, keep it as the latest.
// False when the line is not one.
bool take_firmware_stats_line(SerialLinkState& state, std::string_view port, std::string_view line, SteadyTime now);

// The stored statistics with their age at `now`; none before the first line.
std::optional<FirmwareLoadStats> firmware_load_snapshot(const SerialLinkState& state, SteadyTime now);

// FirmwareLoadStats { line: "…", age_ms: …, loop_p50_us: …, … }, for log lines.
std::string describe(const FirmwareLoadStats& stats);

}  // namespace vokta::serial_link

template <>
struct vokta::json::Record<vokta::serial_link::FirmwareLoadStats> {
    using T = vokta::serial_link::FirmwareLoadStats;
    static constexpr std::string_view name = "FirmwareLoadStats";
    static constexpr auto fields = std::tuple{
        field("line", &T::line),
        field("ageMs", &T::age_ms),
        field<T, std::uint32_t>("loopP50Us", &T::loop_p50_us),
        field<T, std::uint32_t>("loopP95Us", &T::loop_p95_us),
        field<T, std::uint32_t>("loopP99Us", &T::loop_p99_us),
        field<T, std::uint32_t>("loopMaxUs", &T::loop_max_us),
        field<T, std::uint32_t>("vendorWater", &T::vendor_water),
        field<T, std::uint32_t>("hidAWater", &T::hid_a_water),
        field<T, std::uint32_t>("mouseWater", &T::mouse_water),
        field<T, std::uint32_t>("vendorDrops", &T::vendor_drops),
        field<T, std::uint32_t>("cursorSuperseded", &T::cursor_superseded),
        field<T, std::uint32_t>("resync", &T::resync),
        field<T, std::uint32_t>("hidAOverflow", &T::hid_a_overflow),
        field<T, std::uint32_t>("mouseOverflow", &T::mouse_overflow),
    };
};
