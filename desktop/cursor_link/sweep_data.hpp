#pragma once
// What the mapping self-test sweep collects: the attempts of each screen direction with the
// phone's reports and the resolved geometry, and every tapped point with its landing and grade.
// The verdict, the artifact and the final report all read these.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>  // the session holds documents by value; only the sweep's files include this

#include "common/json/value.hpp"
#include "desktop/cursor_link/raw_test_run.hpp"
#include "desktop/cursor_link/target_geometry.hpp"

namespace vokta::cursor_link {

enum class SweepDirection : std::uint8_t { Portrait = 0, Landscape = 1, ReverseLandscape = 2 };

// "portrait", "landscape", "reverseLandscape".
std::string_view direction_word(SweepDirection direction);

inline constexpr std::string_view kGeometryModelVersion = "closed-form-v3";
inline constexpr std::uint32_t kSchemaVersion = 1;
inline constexpr std::uint32_t kVerdictAlgoVersion = 2;
inline constexpr std::string_view kSelfTestProtocol = "self_test_v2";

// The phone's touch-down report for a tap, as the sweep took it.
struct TapLanding {
    double raw_x = 0;
    double raw_y = 0;
    double x = 0;
    double y = 0;
    std::int32_t action_masked = 0;
    std::int32_t device_id = 0;
    std::uint32_t source = 0;
    std::int32_t tool_type = 0;
    std::uint32_t pointer_count = 0;
    std::uint64_t event_time_ms = 0;
    std::uint64_t down_time_ms = 0;
    bool late = false;
    std::uint64_t at_ms = 0;  // since the raw-test session's start
};

enum class LandingState : std::uint8_t { InTime = 0, Late = 1, None = 2 };

// The display-state document as one attempt saw it; null when none was cached.
using DocumentSnapshot = std::shared_ptr<const json::Value>;

struct DirectionAttempt {
    SweepDirection direction = SweepDirection::Portrait;
    std::uint32_t attempt = 0;
    ReadyReport ready;
    std::optional<ReadyReport> tail;
    GeometryOutcome geometry = std::unexpected(std::string("display_params_untrusted"));
    DocumentSnapshot dstate;
};

struct SweepPoint {
    std::uint64_t index = 0;
    std::uint32_t attempt = 0;
    SweepDirection direction = SweepDirection::Portrait;
    TapEmit emit;
    LandingState state = LandingState::None;
    std::optional<TapLanding> landing;
    std::optional<TapCheck> check;  // filled at the end of the direction's run
};

struct SweepSession {
    std::string session_id;
    std::string started_at;
    std::string app_version_pc;
    json::Value dev;
    json::Value dstate;  // the display-state document at the start
    std::vector<std::string> degraded;
    std::vector<std::string> flags;
    std::vector<DirectionAttempt> attempts;
    std::optional<std::string> terminal_error;
    bool cancelled = false;
    bool route_unavailable = false;
};

TapExpectation expect_tap(const DirectionAttempt& attempt, double x_pct, double y_pct);
TapCheck check_tap(const DirectionAttempt& attempt, const SweepPoint& point);

// A document, or null for none.
const json::Value& document_or_null(const DocumentSnapshot& document);

}  // namespace vokta::cursor_link
