#pragma once
// The closed-form model of where a tap at a percent position of the touch panel lands on the
// phone's screen: the panel, the display fitted into it and the content fitted into the display,
// with the panel's quarter turn and the screen rotation, resolved for one direction of the
// mapping self-test from the phone's display-state document and its readiness report. Pure
// computation, used on the sweep thread.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/json/value.hpp"

namespace vokta::cursor_link {

// The phone's readiness report (or its answer to the geometry probe) as the sweep keeps it.
struct ReadyReport {
    std::string raw;
    std::uint32_t w_px = 0;
    std::uint32_t h_px = 0;
    std::uint16_t rotation = 0;
    std::uint32_t cap_w = 0;
    std::uint32_t cap_h = 0;
    std::int32_t display_id = 0;
    std::int32_t requested_display_id = 0;
    std::optional<std::array<double, 4>> window_bounds;  // left, top, right, bottom
    std::optional<std::array<std::uint32_t, 2>> real_metrics;
    std::optional<std::string> selected_source;
    std::optional<std::int32_t> resource_orientation;
    std::vector<std::string> degraded;
    std::uint32_t ready_seq = 0;
    std::uint64_t at_ms = 0;
    bool legacy = false;
};

struct Size2 {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size2&, const Size2&) = default;
};

struct TargetGeometry {
    std::string kind;  // "internal", "internal_override", "ruzadi" or "dex"
    Size2 p;           // the panel the touch percentages address
    Size2 d;           // the display, in its natural orientation for the internal kinds
    Size2 l;           // the content
    std::uint16_t rot = 0;
    std::int16_t panel_turn = 0;
    friend bool operator==(const TargetGeometry&, const TargetGeometry&) = default;
};

// A geometry, or the model error word "topology_ambiguous" or "display_params_untrusted".
using GeometryOutcome = std::expected<TargetGeometry, std::string>;

enum class TapOutcome : std::uint8_t { ExpectHit, ExpectMiss, CaptureMismatch, Unobserved };

struct TapExpectation {
    TapOutcome outcome = TapOutcome::CaptureMismatch;
    double x = 0;  // the expected point; the predicted content size for a capture mismatch
    double y = 0;
    double origin_x = 0;  // the content area on the screen, for an expected hit
    double origin_y = 0;
    double width = 0;
    double height = 0;
};

struct TapCheck {
    TapExpectation expectation;
    std::optional<double> err_x_px;
    std::optional<double> err_y_px;
    bool ok = false;
};

struct PreferredTurn {
    bool present = false;
    std::uint16_t turn = 0;
};

GeometryOutcome resolve_target_geometry(const json::Value& document, const ReadyReport& ready, PreferredTurn preferred);

// 90 or 270 (default 270) for a panel mounted a quarter turn off the display, else 0 or 180
// (default 0); a preferred turn among the two possible ones wins.
std::int16_t guess_panel_turn(double native_width, double native_height, double display_width, double display_height,
                              PreferredTurn preferred);

// Where a tap at (x_pct, y_pct) must land; a capture mismatch without a geometry.
TapExpectation expect_tap(const ReadyReport& ready, const GeometryOutcome& geometry, double x_pct, double y_pct);

// The tap graded against its expectation; `landed` holds the reported (rawX, rawY).
TapCheck check_tap(const ReadyReport& ready, const GeometryOutcome& geometry, double x_pct, double y_pct,
                   const std::optional<std::array<double, 2>>& landed);

// The turn of a normalized content position: 90 -> (v, 1-u), 180 -> (1-u, 1-v),
// 270 -> (1-v, u), anything else unchanged.
std::array<double, 2> turn_position(int turn, double u, double v);

// The JSON forms the artifact and the report write.
json::Value to_json(const ReadyReport& report);
json::Value to_json(const TargetGeometry& geometry);
json::Value to_json(const TapExpectation& expectation);
json::Value to_json(const TapCheck& check);

}  // namespace vokta::cursor_link
