#pragma once
// The mapping self-test sweep: the start and cancel of the one sweep of the process, its
// thread "vokta-selftest-sweep", the loop over the three screen directions with its 90 s
// budget and relaunch rule, one direction's run (readiness, taps and their landings, the tail
// probe) and the finish with the verdict, the artifact and the final report.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/sweep_artifact.hpp"
#include "desktop/cursor_link/sweep_data.hpp"
#include "desktop/cursor_link/sweep_ports.hpp"
#include "desktop/cursor_link/sweep_report.hpp"

namespace vokta::cursor_link {

inline constexpr const char* kSweepProgressEvent = "vokta://mapping-self-test-progress";
inline constexpr std::chrono::seconds kSweepBudget{90};
inline constexpr std::chrono::seconds kReadyWait{5};
inline constexpr std::chrono::milliseconds kHitWindow{350};
inline constexpr std::chrono::milliseconds kLandedPause{250};
inline constexpr std::chrono::milliseconds kTailWait{500};

using PointPlan = std::vector<std::array<double, 2>>;

// The 29 points of a direction (a spiral out of the centre, then the corners), and the 3 x 3
// grid of a relaunch attempt.
const PointPlan& main_point_plan();
const PointPlan& relaunch_point_plan();

// Whole milliseconds from `since` to `now`; 0 when `since` is later.
std::uint64_t sweep_ms_since(Instant since, Instant now);
// Whether 90 s have passed since the raw test began (a start in the future counts as now).
bool sweep_budget_spent(Instant raw_test_started, Instant now);

// What every direction run of one sweep shares.
struct SweepContext {
    CursorLink& link;
    const SweepPorts& ports;
    SweepInbox& inbox;
    SweepArtifact& artifact;
    std::string sweep_id;
    const std::atomic<bool>& cancel;
    Instant raw_test_started{};
    std::uint64_t completed = 0;  // points tapped over the whole sweep
};

struct DirectionRun {
    SweepDirection direction = SweepDirection::Portrait;
    std::uint32_t direction_index = 1;
    std::uint32_t attempt = 0;
    std::int32_t requested_display_id = 0;
    const PointPlan* plan = nullptr;
    std::uint64_t point_total = 29;
    std::uint64_t overall_total = 87;
    PreferredTurn preferred;
};

struct DirectionResult {
    DirectionAttempt attempt;
    std::vector<SweepPoint> points;
};

// One direction; a terminal error ends the sweep. A set cancel flag or the budget's end skips
// the remaining points (and, when cancelled, the tail probe).
std::expected<DirectionResult, std::string> run_sweep_direction(SweepContext& context, const DirectionRun& run);

// The phone's answer to the geometry probe for the direction: a report, none within 500 ms, or
// a capture error's text / "self_test_channel_closed".
std::expected<std::optional<ReadyReport>, std::string> await_tail_report(SweepContext& context,
                                                                         SweepDirection direction,
                                                                         std::int32_t requested_display_id);

// The display a relaunch asks the phone to move its test surface to.
std::optional<std::int32_t> relaunch_display(const json::Value& start_document, std::int32_t current_display_id);

// The whole session of a sweep: its report, or the error that stopped it.
std::expected<SweepReport, std::string> run_sweep_session(CursorLink& link, const SweepPorts& ports, SweepInbox& inbox,
                                                          const std::string& sweep_id, const std::atomic<bool>& cancel);

// The thread's body: the session, then the raw test ended, the inbox emptied and the done event.
void sweep_thread_main(const std::shared_ptr<CursorLink>& link, const SweepPorts& ports,
                       const std::shared_ptr<SweepInbox>& inbox, const std::string& sweep_id,
                       const std::shared_ptr<std::atomic<bool>>& cancel);

// The start command's body: the sweep id, or "mapping_run_active", "self_test_hid_not_owned",
// "raw_test_not_active", "sweep_already_running", "random_source_failed: " or
// "sweep_spawn_failed: " and the cause.
std::expected<std::string, std::string> start_sweep(const std::shared_ptr<CursorLink>& link, SweepPorts ports);

// Sets the running sweep's cancel flag; "sweep_id_mismatch" for another sweep's id. Without a
// sweep nothing happens.
std::expected<void, std::string> cancel_sweep(CursorLinkState& state, std::string_view sweep_id);

// For the application's exit: the running sweep, if any, stops before its next point.
void cancel_running_sweep(CursorLinkState& state);

}  // namespace vokta::cursor_link
