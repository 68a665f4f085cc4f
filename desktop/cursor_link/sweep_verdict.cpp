#include "desktop/cursor_link/sweep_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/panel_turn_store.hpp"

namespace vokta::cursor_link {
namespace {

constexpr double kPatternTolerance = 0.015;

bool is_problem_word(std::string_view word) {
    static constexpr std::array<std::string_view, 9> words{"rot90",     "rot180",       "rot270",
                                                           "offset",    "bar_hit",      "x_flipped",
                                                           "y_flipped", "axis_swapped", "letterbox_mismatch"};
    return std::ranges::find(words, word) != words.end();
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::ranges::find(list, item) != list.end();
}

void add_once(std::vector<std::string>& list, std::string_view item) {
    if (!contains(list, item)) list.emplace_back(item);
}

// The value at a path of object members, or null.
const json::Value* at_path(const json::Value& document, std::initializer_list<std::string_view> path) {
    const json::Value* node = &document;
    for (const std::string_view key : path) {
        if (!node->is_object()) return nullptr;
        const auto found = node->find(key);
        if (found == node->end()) return nullptr;
        node = &*found;
    }
    return node;
}

std::optional<bool> boolean_at(const json::Value& document, std::initializer_list<std::string_view> path) {
    const json::Value* value = at_path(document, path);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

bool orientation_inconsistent(const json::Value& document) {
    const auto consistent = boolean_at(document, {"defaultDisplay", "metricsDebug", "orientationConsistent"});
    const auto suspect = boolean_at(document, {"defaultDisplay", "metricsDebug", "panelQuarterTurnSuspect"});
    return consistent == false && suspect != true;
}

bool quarter_turn_suspect(const json::Value& document) {
    return boolean_at(document, {"defaultDisplay", "metricsDebug", "panelQuarterTurnSuspect"}) == true;
}

double number_or_zero(const json::Value& document, std::string_view key) {
    if (!document.is_object()) return 0;
    const auto found = document.find(key);
    return found != document.end() && found->is_number() ? found->get<double>() : 0;
}

bool is_internal(const GeometryOutcome& geometry) {
    return geometry && (geometry->kind == "internal" || geometry->kind == "internal_override");
}

bool runtime_geometry_disagrees(const DirectionAttempt& attempt) {
    const json::Value& snapshot = document_or_null(attempt.dstate);
    const double w = number_or_zero(snapshot, "effectiveLogicalWidth");
    const double h = number_or_zero(snapshot, "effectiveLogicalHeight");
    if (!(std::isfinite(w) && w > 0 && std::isfinite(h) && h > 0)) return false;
    const json::Value* rotation = at_path(snapshot, {"defaultDisplay", "rotation"});
    if (rotation == nullptr || !rotation->is_number_integer()) return false;
    if (!rotation->is_number_unsigned() && rotation->get<std::int64_t>() < 0) return false;
    const std::uint64_t r = rotation->get<std::uint64_t>();
    if (r != attempt.ready.rotation) return true;
    const bool sideways = r == 90 || r == 270;
    const double natural_w = sideways ? h : w;
    const double natural_h = sideways ? w : h;
    return std::abs(natural_w - attempt.geometry->d.width) > 1.0 ||
           std::abs(natural_h - attempt.geometry->d.height) > 1.0;
}

bool tail_differs(const ReadyReport& ready, const ReadyReport& tail) {
    return ready.w_px != tail.w_px || ready.h_px != tail.h_px || ready.rotation != tail.rotation ||
           ready.cap_w != tail.cap_w || ready.cap_h != tail.cap_h || ready.display_id != tail.display_id ||
           ready.window_bounds != tail.window_bounds || ready.real_metrics != tail.real_metrics ||
           ready.selected_source != tail.selected_source || ready.resource_orientation != tail.resource_orientation ||
           ready.degraded != tail.degraded;
}

bool rotation_not_applied(const DirectionAttempt& attempt, bool landscape_pair_shares_rotation) {
    const ReadyReport& r = attempt.ready;
    switch (attempt.direction) {
        case SweepDirection::Portrait: return r.w_px > r.h_px;
        case SweepDirection::Landscape: return r.w_px < r.h_px;
        case SweepDirection::ReverseLandscape: return r.w_px < r.h_px || landscape_pair_shares_rotation;
    }
    return false;
}

bool near(double a, double b) { return std::abs(a - b) <= kPatternTolerance; }

bool all_fit(std::span<const NormalizedPair> pairs, const std::function<bool(const NormalizedPair&)>& fits) {
    return !pairs.empty() && std::ranges::all_of(pairs, fits);
}

std::string pattern_verdict(const std::vector<TapCheck>& checks, const std::vector<const SweepPoint*>& points) {
    std::size_t expected_hits = 0;
    std::vector<NormalizedPair> pairs;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const TapExpectation& e = checks[i].expectation;
        if (e.outcome != TapOutcome::ExpectHit) continue;
        ++expected_hits;
        const SweepPoint& point = *points[i];
        if (point.state == LandingState::None || !point.landing) continue;
        pairs.push_back({(e.x - e.origin_x) / e.width, (e.y - e.origin_y) / e.height,
                         (point.landing->raw_x - e.origin_x) / e.width,
                         (point.landing->raw_y - e.origin_y) / e.height});
    }
    if (expected_hits == 0 || pairs.size() * 100 < expected_hits * 60) return "inconclusive";
    const std::array<std::pair<std::string_view, std::function<bool(const NormalizedPair&)>>, 3> simple{{
        {"axis_swapped", [](const NormalizedPair& p) { return near(p.ox, p.ey) && near(p.oy, p.ex); }},
        {"x_flipped", [](const NormalizedPair& p) { return near(p.ox, 1 - p.ex) && near(p.oy, p.ey); }},
        {"y_flipped", [](const NormalizedPair& p) { return near(p.ox, p.ex) && near(p.oy, 1 - p.ey); }},
    }};
    for (const auto& [word, fits] : simple) {
        if (all_fit(pairs, fits)) return std::string(word);
    }
    if (matches_rot180(pairs)) return "rot180";
    if (matches_rot90(pairs)) return "rot90";
    if (matches_rot270(pairs)) return "rot270";
    std::vector<std::array<double, 2>> xs;
    std::vector<std::array<double, 2>> ys;
    for (const auto& p : pairs) {
        xs.push_back({p.ex, p.ox});
        ys.push_back({p.ey, p.oy});
    }
    const LineFit fx = fit_line(xs);
    const LineFit fy = fit_line(ys);
    if (!fx.ok || !fy.ok || fx.largest_residual > 0.03 || fy.largest_residual > 0.03) return "inconclusive";
    if (std::abs(fx.slope - 1) > 0.02 || std::abs(fy.slope - 1) > 0.02) return "letterbox_mismatch";
    if (std::abs(fx.intercept) > 0.015 || std::abs(fy.intercept) > 0.015) return "offset";
    return "inconclusive";
}

DirectionVerdict judge_attempt(const DirectionAttempt& attempt, const std::vector<SweepPoint>& all_points,
                               bool landscape_pair_shares_rotation) {
    std::vector<const SweepPoint*> points;
    for (const auto& point : all_points) {
        if (point.direction == attempt.direction && point.attempt == attempt.attempt) points.push_back(&point);
    }
    DirectionVerdict out;
    out.total = points.size();
    out.landed = static_cast<std::uint64_t>(
        std::ranges::count_if(points, [](const SweepPoint* p) { return p->state != LandingState::None; }));
    out.flags = attempt.ready.degraded;
    if (is_internal(attempt.geometry) && runtime_geometry_disagrees(attempt)) {
        out.flags.emplace_back("runtime_geometry_disagrees");
    }
    const auto inconclusive = [&](std::string_view flag) {
        out.flags.emplace_back(flag);
        out.verdict = "inconclusive";
        return out;
    };
    if (rotation_not_applied(attempt, landscape_pair_shares_rotation)) return inconclusive("rotation_force_failed");
    std::vector<TapCheck> checks;
    checks.reserve(points.size());
    for (const SweepPoint* point : points) checks.push_back(check_tap(attempt, *point));
    const bool mismatch = std::ranges::any_of(checks, [](const TapCheck& c) {
        return c.expectation.outcome == TapOutcome::CaptureMismatch;
    });
    if (!attempt.geometry || mismatch) return inconclusive("capture_mismatch");
    if (attempt.tail && tail_differs(attempt.ready, *attempt.tail)) return inconclusive("capture_shifted");

    bool bar_hit = false;
    bool all_observed_ok = true;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const TapOutcome outcome = checks[i].expectation.outcome;
        const bool landed = points[i]->state != LandingState::None;
        if (outcome == TapOutcome::ExpectMiss && landed) bar_hit = true;
        if (outcome == TapOutcome::Unobserved) continue;
        ++out.observed;
        if (checks[i].ok) {
            ++out.matched;
        } else {
            all_observed_ok = false;
        }
    }
    if (bar_hit) {
        out.verdict = "bar_hit";
    } else if (out.landed == 0) {
        out.verdict = "no_landings";
    } else if (out.observed > 0 && all_observed_ok) {
        out.verdict = "identity";
    } else {
        out.verdict = pattern_verdict(checks, points);
    }
    return out;
}

std::string details_line(const std::string& name, const DirectionVerdict& v) {
    std::string line = name + ": " + v.verdict + " (matched=" + std::to_string(v.matched) + "/" +
                       std::to_string(v.observed) + " landed=" + std::to_string(v.landed) + ")";
    if (!v.flags.empty()) {
        line += " flags=";
        for (std::size_t i = 0; i < v.flags.size(); ++i) {
            if (i != 0) line += ",";
            line += v.flags[i];
        }
    }
    return line;
}

bool fits_everywhere(std::span<const NormalizedPair> pairs, double (*x)(const NormalizedPair&),
                     double (*y)(const NormalizedPair&)) {
    return !pairs.empty() &&
           std::ranges::all_of(pairs, [&](const NormalizedPair& p) { return near(p.ox, x(p)) && near(p.oy, y(p)); });
}

std::optional<std::uint16_t> rotation_angle(std::string_view word) {
    if (word == "rot90") return 90;
    if (word == "rot180") return 180;
    if (word == "rot270") return 270;
    return std::nullopt;
}

}  // namespace

bool matches_rot180(std::span<const NormalizedPair> pairs) {
    return fits_everywhere(
        pairs, [](const NormalizedPair& p) { return 1 - p.ex; }, [](const NormalizedPair& p) { return 1 - p.ey; });
}

bool matches_rot90(std::span<const NormalizedPair> pairs) {
    return fits_everywhere(
        pairs, [](const NormalizedPair& p) { return p.ey; }, [](const NormalizedPair& p) { return 1 - p.ex; });
}

bool matches_rot270(std::span<const NormalizedPair> pairs) {
    return fits_everywhere(
        pairs, [](const NormalizedPair& p) { return 1 - p.ey; }, [](const NormalizedPair& p) { return p.ex; });
}

LineFit fit_line(std::span<const std::array<double, 2>> pairs) {
    LineFit fit;
    if (pairs.size() < 3) return fit;
    const double n = static_cast<double>(pairs.size());
    double mean_x = 0;
    double mean_y = 0;
    for (const auto& [x, y] : pairs) {
        mean_x += x;
        mean_y += y;
    }
    mean_x /= n;
    mean_y /= n;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [x, y] : pairs) {
        sxx += (x - mean_x) * (x - mean_x);
        sxy += (x - mean_x) * (y - mean_y);
    }
    if (sxx <= 1e-12) return fit;
    fit.ok = true;
    fit.slope = sxy / sxx;
    fit.intercept = mean_y - fit.slope * mean_x;
    for (const auto& [x, y] : pairs) {
        fit.largest_residual = std::max(fit.largest_residual, std::abs(y - (fit.slope * x + fit.intercept)));
    }
    return fit;
}

const DirectionAttempt* first_internal_direction(const std::vector<DirectionAttempt>& attempts) {
    const auto found = std::ranges::find_if(attempts,
                                            [](const DirectionAttempt& a) { return is_internal(a.geometry); });
    return found == attempts.end() ? nullptr : &*found;
}

SweepVerdict build_sweep_verdict(const SweepSession& session, const std::vector<SweepPoint>& points) {
    SweepVerdict verdict;
    verdict.flags = session.flags;
    const auto any_document = [&](bool (*test)(const json::Value&)) {
        return test(session.dstate) || std::ranges::any_of(session.attempts, [&](const DirectionAttempt& attempt) {
                   return test(document_or_null(attempt.dstate));
               });
    };
    if (any_document(&orientation_inconsistent)) add_once(verdict.flags, "orientation_inconsistent");
    if (any_document(&quarter_turn_suspect)) add_once(verdict.flags, "panel_quarter_turn");

    const auto earliest = [&](SweepDirection direction) -> const DirectionAttempt* {
        const auto found = std::ranges::find(session.attempts, direction, &DirectionAttempt::direction);
        return found == session.attempts.end() ? nullptr : &*found;
    };
    const DirectionAttempt* landscape = earliest(SweepDirection::Landscape);
    const DirectionAttempt* reverse = earliest(SweepDirection::ReverseLandscape);
    const bool pair_shares_rotation = landscape && reverse && landscape->ready.rotation == reverse->ready.rotation;

    for (const auto& attempt : session.attempts) {
        const bool superseded = std::ranges::any_of(session.attempts, [&](const DirectionAttempt& other) {
            return other.direction == attempt.direction && other.attempt > attempt.attempt;
        });
        if (superseded) continue;
        verdict.per_direction.insert_or_assign(std::string(direction_word(attempt.direction)),
                                               judge_attempt(attempt, points, pair_shares_rotation));
    }

    std::size_t identities = 0;
    bool problem = false;
    bool all_identity_or_forced = true;
    for (const auto& [name, v] : verdict.per_direction) {
        identities += v.verdict == "identity" ? 1 : 0;
        problem = problem || is_problem_word(v.verdict);
        all_identity_or_forced = all_identity_or_forced &&
                                 (v.verdict == "identity" || contains(v.flags, "rotation_force_failed"));
    }
    const auto set = [&](std::string_view word, std::string_view summary) {
        verdict.session = word;
        verdict.summary = summary;
    };
    if (session.terminal_error) {
        set("capture_error", kSummaryCaptureError);
    } else if (session.route_unavailable) {
        set("route_unavailable", kSummaryRouteUnavailable);
    } else if (session.cancelled) {
        set("incomplete", kSummaryIncomplete);
    } else if (problem) {
        set("problem", kSummaryMappingProblem);
    } else if (identities >= 2 && all_identity_or_forced) {
        set("identity", kSummaryIdentity);
    } else if (contains(verdict.flags, "topology_transition") || contains(verdict.flags, "orientation_inconsistent")) {
        set("problem", kSummaryOrientationProblem);
    } else {
        set("incomplete", kSummaryIncomplete);
    }

    for (const auto& [name, v] : verdict.per_direction) {
        if (!verdict.technical_details.empty()) verdict.technical_details += "\n";
        verdict.technical_details += details_line(name, v);
    }
    return verdict;
}

std::optional<std::uint16_t> measured_panel_turn(const SweepSession& session, const SweepVerdict& verdict) {
    if (session.cancelled || session.terminal_error || session.route_unavailable ||
        contains(verdict.flags, "topology_transition")) {
        return std::nullopt;
    }
    const auto key = panel_turn::store_key(session.dstate);
    if (!key) return std::nullopt;
    for (const auto& attempt : session.attempts) {
        if (panel_turn::store_key(document_or_null(attempt.dstate)) != key) return std::nullopt;
    }
    std::optional<std::uint16_t> angle;
    for (const char* name : {"portrait", "landscape", "reverseLandscape"}) {
        const auto found = verdict.per_direction.find(name);
        if (found == verdict.per_direction.end()) return std::nullopt;
        const auto t = rotation_angle(found->second.verdict);
        if (!t || (angle && *angle != *t)) return std::nullopt;
        angle = t;
    }
    const DirectionAttempt* internal = first_internal_direction(session.attempts);
    if (internal == nullptr) return std::nullopt;
    return static_cast<std::uint16_t>((*angle + internal->geometry->panel_turn) % 360);
}

json::Value to_json(const DirectionVerdict& verdict) {
    json::Value out = json::Value::object();
    out["verdict"] = verdict.verdict;
    out["flags"] = verdict.flags;
    out["total"] = verdict.total;
    out["observed"] = verdict.observed;
    out["landed"] = verdict.landed;
    out["matched"] = verdict.matched;
    return out;
}

json::Value to_json(const SweepVerdict& verdict) {
    json::Value out = json::Value::object();
    json::Value per = json::Value::object();
    for (const auto& [name, v] : verdict.per_direction) per[name] = to_json(v);
    out["perDirection"] = std::move(per);
    out["session"] = verdict.session;
    out["flags"] = verdict.flags;
    out["summary"] = verdict.summary;
    out["technicalDetails"] = verdict.technical_details;
    return out;
}

}  // namespace vokta::cursor_link
