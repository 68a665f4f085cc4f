#pragma once
// The phone app's report of how the app cursor's packets arrived (the payload of its CDIAG
// message): packet count, the spread of the gaps between arrivals, missed sequence numbers,
// edges, and its own reader's delays. The desktop only carries these figures; it computes none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "desktop/bridge/serial_diag/latency_histogram.hpp"

namespace vokta::serial_diag {

// Gaps are counted against the target period 1 / targetHz.
struct PhoneCursorArrival {
    // "run" answers a run request; anything else is a report of the latest measuring window.
    std::string kind;
    std::optional<std::string> request_id;
    std::optional<std::string> run_id;
    double secs = 0;
    std::uint64_t packets = 0;
    double p50_ms = 0;
    double p95_ms = 0;
    double p99_ms = 0;
    double p999_ms = 0;
    double max_ms = 0;
    std::uint64_t gaps_over_1p5t = 0;
    std::uint64_t gaps_under_0p5t = 0;
    std::uint64_t gaps_over_3t = 0;
    std::uint64_t gaps_over_t_plus_4 = 0;
    std::uint64_t seq_missing = 0;
    std::uint64_t edges_show = 0;
    std::uint64_t edges_hide = 0;
    std::uint64_t hide_packets = 0;
    std::uint64_t edges_flash = 0;
    std::uint64_t resumes = 0;
    double target_hz = 0;
    std::optional<LatencyMs> reader_late_ms;     // away from listening
    std::optional<LatencyMs> reader_blocked_ms;  // blocked in its read
    friend bool operator==(const PhoneCursorArrival&, const PhoneCursorArrival&) = default;
};

inline constexpr std::string_view run_report_kind = "run";

// An object (keys in any order, unknown keys skipped, none twice, absent ones 0 or empty) or an
// array of the values in declared order; nothing but white space after it. The reader fields
// take all seven members of a LatencyMs (or an array of exactly seven), or null for none. The
// whole report is refused on any fault.
json::Result<PhoneCursorArrival> read_arrival_report(std::string_view text);

}  // namespace vokta::serial_diag

template <>
struct vokta::json::Record<vokta::serial_diag::PhoneCursorArrival> {
    using T = vokta::serial_diag::PhoneCursorArrival;
    static constexpr std::string_view name = "PhoneCursorArrival";
    static constexpr auto fields = std::tuple{
        field("kind", &T::kind).with_default(),
        field("requestId", &T::request_id),
        field("runId", &T::run_id),
        field("secs", &T::secs).with_default(),
        field("packets", &T::packets).with_default(),
        field("p50Ms", &T::p50_ms).with_default(),
        field("p95Ms", &T::p95_ms).with_default(),
        field("p99Ms", &T::p99_ms).with_default(),
        field("p999Ms", &T::p999_ms).with_default(),
        field("maxMs", &T::max_ms).with_default(),
        field("gapsOver1p5t", &T::gaps_over_1p5t).with_default(),
        field("gapsUnder0p5t", &T::gaps_under_0p5t).with_default(),
        field("gapsOver3t", &T::gaps_over_3t).with_default(),
        field("gapsOverTPlus4", &T::gaps_over_t_plus_4).with_default(),
        field("seqMissing", &T::seq_missing).with_default(),
        field("edgesShow", &T::edges_show).with_default(),
        field("edgesHide", &T::edges_hide).with_default(),
        field("hidePackets", &T::hide_packets).with_default(),
        field("edgesFlash", &T::edges_flash).with_default(),
        field("resumes", &T::resumes).with_default(),
        field("targetHz", &T::target_hz).with_default(),
        field("readerLateMs", &T::reader_late_ms),
        field("readerBlockedMs", &T::reader_blocked_ms),
    };
};
