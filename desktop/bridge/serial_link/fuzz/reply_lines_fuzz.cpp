// Reads arbitrary bytes as the bridge's text lines, as the reader takes them after the uplink
// demultiplexer (and, for good measure, cut at every line feed without it), through the
// firmware's load figures and the handshake tracker, and checks what the link relies on: a line
// is load figures exactly when it begins "LOAD:", white space around it and a malformed token in
// it change nothing, its figures read back from their own rendering, the stored figures are the
// line's, the touch cadence is the default or the clamped one as the clamp says, and every
// handshake reply is counted once and clears what the tracker gathered.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/bridge/app_link/bridge_reply.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/reply_tracker.hpp"
#include "desktop/bridge/serial_link/uplink_demux.hpp"

namespace {

namespace serial_link = vokta::serial_link;
namespace app_link = vokta::app_link;
using serial_link::FirmwareLoadCounters;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "bridge reply lines fuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::string_view white_space = " \t\n\f\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white_space) - first + 1);
}

// The line the firmware would send for these figures, every key once.
std::string rendered(const FirmwareLoadCounters& c) {
    const std::array<std::pair<const char*, std::uint32_t>, 12> keys{{
        {"p50", c.loop_p50_us},
        {"p95", c.loop_p95_us},
        {"p99", c.loop_p99_us},
        {"max", c.loop_max_us},
        {"vwater", c.vendor_water},
        {"hwater", c.hid_a_water},
        {"mwater", c.mouse_water},
        {"vdrop", c.vendor_drops},
        {"csup", c.cursor_superseded},
        {"resync", c.resync},
        {"haov", c.hid_a_overflow},
        {"mbov", c.mouse_overflow},
    }};
    std::string line = "LOAD:";
    for (const auto& [key, value] : keys) line += " " + std::string(key) + "=" + std::to_string(value);
    return line;
}

void check_load_parse(std::string_view line) {
    const auto counters = serial_link::parse_firmware_stats_line(line);
    require(counters.has_value() == trimmed(line).starts_with("LOAD:"), "a load line that does not begin LOAD:");
    const std::string padded = " \t" + std::string(line) + " \r";
    require(serial_link::parse_firmware_stats_line(padded) == counters, "white space around a line changed it");
    if (!counters) return;
    require(serial_link::parse_firmware_stats_line(std::string(line) + " junk =x p50=") == counters,
            "a malformed token changed the figures");
    require(serial_link::parse_firmware_stats_line(rendered(*counters)) == counters,
            "the figures do not read back from their rendering");
}

struct Reader {
    serial_link::SerialLinkState state{std::chrono::steady_clock::time_point{}};
    serial_link::BridgeReplyTracker tracker;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    std::uint64_t handshakes = 0;
    std::uint64_t epoch = 0;

    // What the reader does with one line, and what must hold after it.
    void take(std::string_view line) {
        now += std::chrono::milliseconds(10);
        check_load_parse(line);
        const auto counters = serial_link::parse_firmware_stats_line(line);
        const bool taken = serial_link::take_firmware_stats_line(state, "fuzz", line, now);
        require(taken == counters.has_value(), "a load line taken differently from how it parses");
        if (taken) {
            const auto stored = serial_link::firmware_load_snapshot(state, now);
            require(stored && stored->line == trimmed(line) && stored->age_ms == 0 &&
                        static_cast<const FirmwareLoadCounters&>(*stored) == *counters,
                    "the stored figures are not the line's");
        }
        serial_link::track_reply(tracker, line, state, now);
        const bool handshake = std::holds_alternative<app_link::bridge_reply::Handshake>(
            app_link::parse_bridge_reply(line));
        if (handshake) ++handshakes;
        require(state.handshake_counter.load() == handshakes, "a handshake reply not counted once");
        const auto peer = state.peer_status();
        require(peer.handshake_seq == handshakes, "the peer status names another handshake");
        require(peer.session_epoch >= epoch, "the session epoch went back");
        epoch = peer.session_epoch;
        if (handshake) {
            require(!tracker.mac && !tracker.name && !tracker.version &&
                        tracker.ios_profile == serial_link::IosProfile::not_reported,
                    "a handshake left what the tracker gathered");
            require(!serial_link::firmware_load_snapshot(state, now) && !state.applink_armed.load(),
                    "a handshake kept the load figures or the app-link mode");
        }
        const auto cadence = state.touch_cadence_hz.load();
        const std::scoped_lock lock(state.clamp_mutex);
        require(cadence == (state.clamp.engaged ? serial_link::clamped_touch_cadence_hz
                                                : serial_link::default_touch_cadence_hz),
                "a touch cadence the clamp does not account for");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    Reader after_demux;
    serial_link::UplinkDemux demux;
    demux.push(input, after_demux.now);
    while (auto item = demux.pop()) {
        if (const auto* line = std::get_if<std::string>(&*item)) after_demux.take(*line);
    }

    Reader raw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        raw.take(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
