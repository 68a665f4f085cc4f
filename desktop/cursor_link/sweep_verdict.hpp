#pragma once
// The judgement of a finished mapping self-test sweep: one word per screen direction from its
// latest attempt, an overall word with the user's one-line summary, the flags, a plain-text
// detail block, and the panel quarter-turn the sweep measured.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/cursor_link/sweep_data.hpp"

namespace vokta::cursor_link {

struct DirectionVerdict {
    std::string verdict;
    std::vector<std::string> flags;
    std::uint64_t total = 0;
    std::uint64_t observed = 0;
    std::uint64_t landed = 0;
    std::uint64_t matched = 0;
    friend bool operator==(const DirectionVerdict&, const DirectionVerdict&) = default;
};

struct SweepVerdict {
    std::map<std::string, DirectionVerdict> per_direction;  // by direction word
    std::string session;
    std::vector<std::string> flags;
    std::string summary;
    std::string technical_details;
};

inline constexpr std::string_view kSummaryCaptureError = "检测未能完成：手机无法提供可信的屏幕几何";
inline constexpr std::string_view kSummaryRouteUnavailable = "检测未能完成：注入触摸无法到达手机捕获界面";
inline constexpr std::string_view kSummaryIncomplete = "检测未完成：已保留并可上报当前采集的数据";
inline constexpr std::string_view kSummaryMappingProblem = "检测到映射问题：点击落点与闭式几何模型不一致";
inline constexpr std::string_view kSummaryOrientationProblem = "检测到问题：手机方向读数自相矛盾；点击结果见各方向明细";
inline constexpr std::string_view kSummaryIdentity = "映射正常：已实测方向的点击位置都正确";

SweepVerdict build_sweep_verdict(const SweepSession& session, const std::vector<SweepPoint>& points);

// The turn the three directions agree on, added to the first internal attempt's panel turn;
// none for a sweep that did not finish cleanly or that saw another phone.
std::optional<std::uint16_t> measured_panel_turn(const SweepSession& session, const SweepVerdict& verdict);

struct LineFit {
    bool ok = false;
    double slope = 0;
    double intercept = 0;
    double largest_residual = 0;
};

// Least squares of y on x; fails below three pairs or when x does not vary.
LineFit fit_line(std::span<const std::array<double, 2>> pairs);

// An expected and an observed position, both as fractions of the content area.
struct NormalizedPair {
    double ex = 0;
    double ey = 0;
    double ox = 0;
    double oy = 0;
};

// Whether every pair fits the pattern within 0.015; an empty list never fits.
bool matches_rot180(std::span<const NormalizedPair> pairs);
bool matches_rot90(std::span<const NormalizedPair> pairs);
bool matches_rot270(std::span<const NormalizedPair> pairs);

const DirectionAttempt* first_internal_direction(const std::vector<DirectionAttempt>& attempts);

json::Value to_json(const DirectionVerdict& verdict);
json::Value to_json(const SweepVerdict& verdict);

}  // namespace vokta::cursor_link
