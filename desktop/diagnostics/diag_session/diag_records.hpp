#pragma once
// The records of a recorded serial-link session: its head, its summary with the checks and
// warnings made at stop, and what the replay command answers.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/bridge/serial_status/diag_sample.hpp"

namespace vokta::diag_session {

using serial_diag::LatencyMs;
using DiagSample = serial_status::SerialDiagSample;
using WriteRun = serial_link::WriterWindowSnapshot;

struct DiagRunHead {
    std::string run_id;
    std::string started_at;
    std::string hid_transport;
    std::optional<std::string> port;
    std::string data_route;
    std::optional<std::string> fw_version;
    std::optional<std::uint32_t> fw_proto;
    std::optional<std::uint32_t> touch_move_hz;
    std::uint32_t cursor_effective_hz = 0;
    std::uint32_t max_batch_bytes = 256;
    std::uint64_t reader_idle_sleep_ms = 0;
    std::string app_version;
    friend bool operator==(const DiagRunHead&, const DiagRunHead&) = default;
};

struct FirmwareCursorSuperseded {
    std::uint64_t at_start = 0;
    std::uint64_t at_end = 0;
    std::uint64_t delta = 0;
    std::optional<std::uint64_t> start_age_ms;
    std::optional<std::uint64_t> end_age_ms;
};

struct WireLoss {
    std::uint64_t seq_missing = 0;
    std::uint64_t folded_writer = 0;
    std::uint64_t folded_outbox = 0;
    std::optional<std::uint64_t> firmware_cursor_superseded;
    std::int64_t value = 0;
    bool fully_measured = false;
};

struct TickChecks {
    serial_diag::CensusBalance accounting;
    std::optional<double> tick_window_secs;
    std::optional<bool> tick_window_covers_run;
    std::optional<std::uint32_t> tick_window_gaps;
    std::optional<double> tick_window_gap_secs;
    std::optional<double> expected_ticks;
    std::optional<double> cadence_ratio;
    std::optional<bool> cadence_within_2pct;
};

struct ArrivalContinuousTotals {
    std::uint32_t windows = 0;
    std::uint32_t windows_considered = 0;
    std::uint32_t windows_rejected = 0;
    double secs = 0;
    std::uint64_t packets = 0;
    std::uint64_t gaps_over_1p5t = 0;
    std::uint64_t gaps_over_3t = 0;
    std::uint64_t gaps_under_0p5t = 0;
    std::uint64_t gaps_over_t_plus_4 = 0;
    std::uint64_t seq_missing = 0;
    double max_of_window_max_ms = 0;
};

struct DiagWarning {
    std::string level;
    std::string code;
    std::string message;
    friend bool operator==(const DiagWarning&, const DiagWarning&) = default;
};

struct DiagRunSummary {
    std::string run_id;
    std::string ended_at;
    double duration_secs = 0;
    std::uint64_t samples = 0;
    std::optional<WriteRun> write_run;
    serial_diag::EgressRates egress;
    std::optional<LatencyMs> cursor_host_ms;
    std::optional<LatencyMs> cursor_age_ms;
    std::optional<LatencyMs> tick_late_ms;
    serial_diag::CursorCensus census;
    serial_diag::CursorConservation conservation;
    std::optional<FirmwareCursorSuperseded> firmware_cursor_superseded;
    std::optional<WireLoss> wire_loss;
    TickChecks tick_checks;
    std::optional<std::uint64_t> census_age_ms;
    std::optional<serial_diag::PhoneCursorArrival> arrival_run;
    std::vector<serial_diag::PhoneCursorArrival> arrival_continuous_windows;
    std::optional<ArrivalContinuousTotals> arrival_continuous_totals;
    double continuous_skip_ratio = 0.5;
    double continuous_motion_in = 0.8;
    bool arrival_thresholds_valid = true;
    bool arrival_run_covers_run = false;
    std::vector<DiagWarning> warnings;
};

struct DiagReplay {
    DiagRunHead head;
    std::vector<DiagSample> samples;
    std::optional<DiagRunSummary> summary;
    std::optional<std::string> path;
};

}  // namespace vokta::diag_session

template <>
struct vokta::json::Record<vokta::diag_session::DiagRunHead> {
    using T = vokta::diag_session::DiagRunHead;
    static constexpr std::string_view name = "DiagRunHead";
    static constexpr auto fields = std::tuple{
        field("runId", &T::run_id),
        field("startedAt", &T::started_at),
        field("hidTransport", &T::hid_transport),
        field("port", &T::port),
        field("dataRoute", &T::data_route),
        field("fwVersion", &T::fw_version),
        field("fwProto", &T::fw_proto),
        field("touchMoveHz", &T::touch_move_hz),
        field("cursorEffectiveHz", &T::cursor_effective_hz),
        field("maxBatchBytes", &T::max_batch_bytes),
        field("readerIdleSleepMs", &T::reader_idle_sleep_ms),
        field("appVersion", &T::app_version),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::FirmwareCursorSuperseded> {
    using T = vokta::diag_session::FirmwareCursorSuperseded;
    static constexpr std::string_view name = "FirmwareCursorSuperseded";
    static constexpr auto fields = std::tuple{
        field("atStart", &T::at_start),        field("atEnd", &T::at_end),        field("delta", &T::delta),
        field("startAgeMs", &T::start_age_ms), field("endAgeMs", &T::end_age_ms),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::WireLoss> {
    using T = vokta::diag_session::WireLoss;
    static constexpr std::string_view name = "WireLoss";
    static constexpr auto fields = std::tuple{
        field("seqMissing", &T::seq_missing),
        field("foldedWriter", &T::folded_writer),
        field("foldedOutbox", &T::folded_outbox),
        field("firmwareCursorSuperseded", &T::firmware_cursor_superseded),
        field("value", &T::value),
        field("fullyMeasured", &T::fully_measured),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::TickChecks> {
    using T = vokta::diag_session::TickChecks;
    static constexpr std::string_view name = "TickChecks";
    static constexpr auto fields = std::tuple{
        field("accounting", &T::accounting),
        field("tickWindowSecs", &T::tick_window_secs),
        field("tickWindowCoversRun", &T::tick_window_covers_run),
        field("tickWindowGaps", &T::tick_window_gaps),
        field("tickWindowGapSecs", &T::tick_window_gap_secs),
        field("expectedTicks", &T::expected_ticks),
        field("cadenceRatio", &T::cadence_ratio),
        field("cadenceWithin2pct", &T::cadence_within_2pct),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::ArrivalContinuousTotals> {
    using T = vokta::diag_session::ArrivalContinuousTotals;
    static constexpr std::string_view name = "ArrivalContinuousTotals";
    static constexpr auto fields = std::tuple{
        field("windows", &T::windows),
        field("windowsConsidered", &T::windows_considered),
        field("windowsRejected", &T::windows_rejected),
        field("secs", &T::secs),
        field("packets", &T::packets),
        field("gapsOver1p5t", &T::gaps_over_1p5t),
        field("gapsOver3t", &T::gaps_over_3t),
        field("gapsUnder0p5t", &T::gaps_under_0p5t),
        field("gapsOverTPlus4", &T::gaps_over_t_plus_4),
        field("seqMissing", &T::seq_missing),
        field("maxOfWindowMaxMs", &T::max_of_window_max_ms),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::DiagWarning> {
    using T = vokta::diag_session::DiagWarning;
    static constexpr std::string_view name = "DiagWarning";
    static constexpr auto fields = std::tuple{
        field("level", &T::level),
        field("code", &T::code),
        field("message", &T::message),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::DiagRunSummary> {
    using T = vokta::diag_session::DiagRunSummary;
    static constexpr std::string_view name = "DiagRunSummary";
    static constexpr auto fields = std::tuple{
        field("runId", &T::run_id),
        field("endedAt", &T::ended_at),
        field("durationSecs", &T::duration_secs),
        field("samples", &T::samples),
        field("writeRun", &T::write_run),
        field("egress", &T::egress),
        field("cursorHostMs", &T::cursor_host_ms),
        field("cursorAgeMs", &T::cursor_age_ms),
        field("tickLateMs", &T::tick_late_ms),
        field("census", &T::census),
        field("conservation", &T::conservation),
        field("firmwareCursorSuperseded", &T::firmware_cursor_superseded),
        field("wireLoss", &T::wire_loss),
        field("tickChecks", &T::tick_checks),
        field("censusAgeMs", &T::census_age_ms),
        field("arrivalRun", &T::arrival_run),
        field("arrivalContinuousWindows", &T::arrival_continuous_windows),
        field("arrivalContinuousTotals", &T::arrival_continuous_totals),
        field("continuousSkipRatio", &T::continuous_skip_ratio),
        field("continuousMotionIn", &T::continuous_motion_in),
        field("arrivalThresholdsValid", &T::arrival_thresholds_valid),
        field("arrivalRunCoversRun", &T::arrival_run_covers_run),
        field("warnings", &T::warnings),
    };
};

template <>
struct vokta::json::Record<vokta::diag_session::DiagReplay> {
    using T = vokta::diag_session::DiagReplay;
    static constexpr std::string_view name = "DiagReplay";
    static constexpr auto fields = std::tuple{
        field("head", &T::head),
        field("samples", &T::samples),
        field("summary", &T::summary),
        field("path", &T::path),
    };
};
