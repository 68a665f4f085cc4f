#include "desktop/bridge/serial_link/firmware_load.hpp"

#include <algorithm>
#include <utility>

#include "common/json/describe.hpp"
#include "common/log/log.hpp"
#include "common/text.hpp"
#include "desktop/bridge/serial_link/log_target.hpp"

namespace vokta::serial_link {

namespace {

struct LoadKey {
    std::string_view key;
    std::string_view text_name;
    std::uint32_t FirmwareLoadCounters::* member;
};

// In the order of the record's members.
constexpr std::array<LoadKey, 12> load_keys{{
    {"p50", "loop_p50_us", &FirmwareLoadCounters::loop_p50_us},
    {"p95", "loop_p95_us", &FirmwareLoadCounters::loop_p95_us},
    {"p99", "loop_p99_us", &FirmwareLoadCounters::loop_p99_us},
    {"max", "loop_max_us", &FirmwareLoadCounters::loop_max_us},
    {"vwater", "vendor_water", &FirmwareLoadCounters::vendor_water},
    {"hwater", "hid_a_water", &FirmwareLoadCounters::hid_a_water},
    {"mwater", "mouse_water", &FirmwareLoadCounters::mouse_water},
    {"vdrop", "vendor_drops", &FirmwareLoadCounters::vendor_drops},
    {"csup", "cursor_superseded", &FirmwareLoadCounters::cursor_superseded},
    {"resync", "resync", &FirmwareLoadCounters::resync},
    {"haov", "hid_a_overflow", &FirmwareLoadCounters::hid_a_overflow},
    {"mbov", "mouse_overflow", &FirmwareLoadCounters::mouse_overflow},
}};

constexpr std::string_view load_prefix = "LOAD:";
constexpr std::string_view ascii_white_space = " \t\n\f\r";

std::string_view trim_ascii(std::string_view text) {
    const auto first = text.find_first_not_of(ascii_white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(ascii_white_space) - first + 1);
}

std::uint8_t saturating_increment(std::uint8_t count) {
    return count == 255 ? count : static_cast<std::uint8_t>(count + 1);
}

void release_clamp(SerialLinkState& state) {
    state.clamp.engaged = false;
    state.touch_cadence_hz.store(default_touch_cadence_hz, std::memory_order_relaxed);
}

}  // namespace

std::atomic<bool>& load_clamp_enabled() {
    static std::atomic<bool> enabled{true};
    return enabled;
}

std::optional<FirmwareLoadCounters> parse_firmware_stats_line(std::string_view line) {
    auto rest = trim_ascii(line);
    if (!rest.starts_with(load_prefix)) {
        return std::nullopt;
    }
    rest.remove_prefix(load_prefix.size());
    FirmwareLoadCounters counters;
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(ascii_white_space);
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const auto token = rest.substr(0, rest.find_first_of(ascii_white_space));
        rest.remove_prefix(token.size());
        const auto equals = token.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto key = token.substr(0, equals);
        const auto known = std::ranges::find(load_keys, key, &LoadKey::key);
        const auto value = common::parse_u32_decimal(token.substr(equals + 1));
        if (known != load_keys.end() && value) {
            counters.*(known->member) = *value;
        }
    }
    return counters;
}

void apply_load_clamp(SerialLinkState& state, const FirmwareLoadCounters& counters, bool enabled) {
    const std::scoped_lock lock(state.clamp_mutex);
    auto& clamp = state.clamp;
    const auto drops = counters.vendor_drops;
    const auto overflows = counters.hid_a_overflow;
    const bool lossy = clamp.have_previous &&
                       (drops > clamp.previous_vendor_drops || overflows > clamp.previous_hid_a_overflow);
    clamp.previous_vendor_drops = drops;
    clamp.previous_hid_a_overflow = overflows;
    clamp.have_previous = true;

    if (lossy) {
        clamp.lossy_windows = saturating_increment(clamp.lossy_windows);
        clamp.clean_windows = 0;
        VOKTA_LOG_WARN(log_target, "esp32 firmware dropped frames in this window", {"windows", clamp.lossy_windows},
                       {"vdrop", drops}, {"haov", overflows}, {"hida_water", counters.hid_a_water},
                       {"vendor_water", counters.vendor_water});
    } else {
        clamp.lossy_windows = 0;
        clamp.clean_windows = saturating_increment(clamp.clean_windows);
    }

    if (!enabled) {
        if (clamp.engaged) {
            release_clamp(state);
            VOKTA_LOG_INFO(log_target, "released ESP32 touch move clamp: disabled in settings",
                           {"to_hz", default_touch_cadence_hz});
        }
        return;
    }
    if (clamp.engaged && clamp.clean_windows >= clamp_release_windows) {
        release_clamp(state);
        VOKTA_LOG_INFO(log_target, "released ESP32 touch move clamp: no frame loss",
                       {"to_hz", default_touch_cadence_hz}, {"windows", clamp.clean_windows});
    } else if (!clamp.engaged && clamp.lossy_windows >= clamp_engage_windows) {
        clamp.engaged = true;
        clamp.clean_windows = 0;
        state.touch_cadence_hz.store(clamped_touch_cadence_hz, std::memory_order_relaxed);
        VOKTA_LOG_WARN(log_target, "clamped ESP32 touch move cadence: sustained firmware frame loss",
                       {"from_hz", default_touch_cadence_hz}, {"to_hz", clamped_touch_cadence_hz},
                       {"windows", clamp.lossy_windows}, {"vdrop", drops}, {"haov", overflows},
                       {"hida_water", counters.hid_a_water}, {"vendor_water", counters.vendor_water});
    }
}

bool take_firmware_stats_line(SerialLinkState& state, std::string_view port, std::string_view line, SteadyTime now) {
    const auto counters = parse_firmware_stats_line(line);
    if (!counters) {
        return false;
    }
    const auto trimmed = trim_ascii(line);
    VOKTA_LOG_INFO(log_target, "esp32 firmware load", {"port", port}, {"load", trimmed});
    apply_load_clamp(state, *counters, load_clamp_enabled().load(std::memory_order_relaxed));
    const std::scoped_lock lock(state.firmware_load_mutex);
    state.firmware_load = FirmwareLoadRecord{std::string(trimmed), now, *counters};
    return true;
}

std::optional<FirmwareLoadStats> firmware_load_snapshot(const SerialLinkState& state, SteadyTime now) {
    const std::scoped_lock lock(state.firmware_load_mutex);
    if (!state.firmware_load) {
        return std::nullopt;
    }
    FirmwareLoadStats stats;
    static_cast<FirmwareLoadCounters&>(stats) = state.firmware_load->counters;
    stats.line = state.firmware_load->line;
    stats.age_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(now - state.firmware_load->at).count()));
    return stats;
}

std::string describe(const FirmwareLoadStats& stats) {
    std::string text = "FirmwareLoadStats { line: " + json::quoted(stats.line) +
                       ", age_ms: " + std::to_string(stats.age_ms);
    for (const auto& key : load_keys) {
        text += ", ";
        text += key.text_name;
        text += ": " + std::to_string(stats.*(key.member));
    }
    return text + " }";
}

}  // namespace vokta::serial_link
