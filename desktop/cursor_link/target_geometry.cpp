#include "desktop/cursor_link/target_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

constexpr std::string_view kUntrusted = "display_params_untrusted";
constexpr std::string_view kAmbiguous = "topology_ambiguous";

GeometryOutcome fail(std::string_view word) { return std::unexpected(std::string(word)); }

double number_member(const json::Value& object, std::string_view key) {
    if (!object.is_object()) return 0;
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

std::string text_member(const json::Value& object, std::string_view key, std::string_view fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

// A signed 64-bit integer, or none for a fraction, a larger integer or another type.
std::optional<std::int64_t> signed_member(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    return found->get<std::int64_t>();
}

bool usable(double value) { return std::isfinite(value) && value > 0; }

bool is_quarter(int turn) { return turn == 90 || turn == 270; }

GeometryOutcome resolve_external(const json::Value& document, std::string_view kind, const std::string& trust,
                                 double effective_w, double effective_h) {
    const std::int64_t target = signed_member(document, "targetDisplayId").value_or(-1);
    const auto displays = document.find("externalDisplays");
    if (displays == document.end() || !displays->is_array() || displays->empty()) return fail(kAmbiguous);
    const json::Value* chosen = nullptr;
    for (const auto& element : *displays) {
        if (element.is_object() && !element.empty() && signed_member(element, "displayId") == target) {
            chosen = &element;
            break;
        }
    }
    if (chosen == nullptr && displays->size() == 1) chosen = &(*displays)[0];
    if (chosen == nullptr) return fail(kAmbiguous);
    const Size2 physical{number_member(*chosen, "physicalWidth"), number_member(*chosen, "physicalHeight")};
    const Size2 logical{number_member(*chosen, "logicalWidth"), number_member(*chosen, "logicalHeight")};
    if (!usable(physical.width) || !usable(physical.height) || !usable(logical.width) || !usable(logical.height)) {
        return fail(kUntrusted);
    }
    if (kind == "desktop") return TargetGeometry{"dex", physical, logical, logical, 0, 0};
    if (trust != "trusted" || !usable(effective_w) || !usable(effective_h)) return fail(kUntrusted);
    return TargetGeometry{"ruzadi", physical, logical, Size2{effective_w, effective_h}, 0, 0};
}

}  // namespace

GeometryOutcome resolve_target_geometry(const json::Value& document, const ReadyReport& ready,
                                        PreferredTurn preferred) {
    if (!document.is_object() || document.empty()) return fail(kUntrusted);
    const std::string kind = text_member(document, "topologyKind", "external_unknown");
    if (!document.contains("defaultDisplay")) return fail(kUntrusted);
    const std::string trust = text_member(document, "effectiveSizeTrust", "unknown");
    const double effective_w = number_member(document, "effectiveLogicalWidth");
    const double effective_h = number_member(document, "effectiveLogicalHeight");
    if (kind == "ruzadi" || kind == "desktop" || kind == "ruzadi_override") {
        return resolve_external(document, kind, trust, effective_w, effective_h);
    }
    if (kind != "internal" && kind != "internal_override") return fail(kAmbiguous);
    if (trust != "trusted" || ready.w_px == 0 || ready.h_px == 0) return fail(kUntrusted);
    const bool sideways = is_quarter(ready.rotation);
    const Size2 d = sideways ? Size2{static_cast<double>(ready.h_px), static_cast<double>(ready.w_px)}
                             : Size2{static_cast<double>(ready.w_px), static_cast<double>(ready.h_px)};
    const Size2 p{number_member(document, "nativeWidth"), number_member(document, "nativeHeight")};
    if (!usable(p.width) || !usable(p.height)) return fail(kUntrusted);
    return TargetGeometry{
        kind, p, d, d, ready.rotation, guess_panel_turn(p.width, p.height, d.width, d.height, preferred)};
}

std::int16_t guess_panel_turn(double native_width, double native_height, double display_width, double display_height,
                              PreferredTurn preferred) {
    bool candidate = false;
    if (usable(native_width) && usable(native_height) && usable(display_width) && usable(display_height) &&
        (display_height < display_width) != (native_height < native_width)) {
        const auto ratio = [](double a, double b) { return std::max(a, b) / std::min(a, b); };
        const double native = ratio(native_width, native_height);
        const double display = ratio(display_width, display_height);
        candidate = std::abs(native - display) / display <= 0.02;
    }
    const std::int16_t first = candidate ? 90 : 0;
    const std::int16_t second = candidate ? 270 : 180;
    if (preferred.present && (preferred.turn == first || preferred.turn == second)) {
        return static_cast<std::int16_t>(preferred.turn);
    }
    return candidate ? second : first;
}

std::array<double, 2> turn_position(int turn, double u, double v) {
    switch (turn) {
        case 90: return {v, 1 - u};
        case 180: return {1 - u, 1 - v};
        case 270: return {1 - v, u};
        default: return {u, v};
    }
}

TapExpectation expect_tap(const ReadyReport& ready, const GeometryOutcome& geometry, double x_pct, double y_pct) {
    TapExpectation out;
    if (!geometry) return out;
    const TargetGeometry& g = *geometry;
    const bool turned = is_quarter(g.panel_turn);
    const double w1 = turned ? g.d.height : g.d.width;
    const double h1 = turned ? g.d.width : g.d.height;
    const double e1 = turned ? g.l.height : g.l.width;
    const double f1 = turned ? g.l.width : g.l.height;
    const double s1 = std::min(g.p.width / w1, g.p.height / h1);
    const double o1x = (g.p.width - s1 * w1) / 2;
    const double o1y = (g.p.height - s1 * h1) / 2;
    const double s2 = std::min(w1 / e1, h1 / f1);
    const double o2x = (w1 - s2 * e1) / 2;
    const double o2y = (h1 - s2 * f1) / 2;

    double origin_x = 0;
    double origin_y = 0;
    double width = g.l.width;
    double height = g.l.height;
    if (g.kind == "dex") {
        origin_x = o2x;
        origin_y = o2y;
        width = s2 * g.l.width;
        height = s2 * g.l.height;
    } else if (is_quarter(g.rot)) {
        std::swap(width, height);
    }
    if (std::abs(width - ready.w_px) > 1.0 || std::abs(height - ready.h_px) > 1.0) {
        out.x = width;
        out.y = height;
        return out;
    }
    const double px = g.p.width * x_pct / 100;
    const double py = g.p.height * y_pct / 100;
    const double u = (px - o1x - s1 * o2x) / (s1 * s2 * e1);
    const double v = (py - o1y - s1 * o2y) / (s1 * s2 * f1);
    const auto inside = [](double value) { return std::isfinite(value) && value >= -1e-9 && value <= 1.0 + 1e-9; };
    if (!inside(u) || !inside(v)) {
        out.outcome = TapOutcome::ExpectMiss;
        return out;
    }
    const auto turned_uv = turn_position((g.panel_turn + g.rot) % 360, std::clamp(u, 0.0, 1.0),
                                         std::clamp(v, 0.0, 1.0));
    out.x = origin_x + width * turned_uv[0];
    out.y = origin_y + height * turned_uv[1];
    const bool partial = std::ranges::find(ready.degraded, "not_fullscreen") != ready.degraded.end();
    if (partial && ready.window_bounds) {
        const auto& b = *ready.window_bounds;
        if (out.x < b[0] || out.x > b[2] || out.y < b[1] || out.y > b[3]) {
            out.outcome = TapOutcome::Unobserved;
            return out;
        }
    }
    out.outcome = TapOutcome::ExpectHit;
    out.origin_x = origin_x;
    out.origin_y = origin_y;
    out.width = width;
    out.height = height;
    return out;
}

TapCheck check_tap(const ReadyReport& ready, const GeometryOutcome& geometry, double x_pct, double y_pct,
                   const std::optional<std::array<double, 2>>& landed) {
    TapCheck check;
    check.expectation = expect_tap(ready, geometry, x_pct, y_pct);
    const TapExpectation& e = check.expectation;
    switch (e.outcome) {
        case TapOutcome::ExpectHit:
            if (landed) {
                check.err_x_px = std::abs((*landed)[0] - e.x);
                check.err_y_px = std::abs((*landed)[1] - e.y);
                check.ok = *check.err_x_px <= std::max(0.015 * e.width, 8.0) &&
                           *check.err_y_px <= std::max(0.015 * e.height, 8.0);
            }
            break;
        case TapOutcome::ExpectMiss: check.ok = !landed; break;
        case TapOutcome::Unobserved: check.ok = true; break;
        case TapOutcome::CaptureMismatch: break;
    }
    return check;
}

namespace {

json::Value optional_number(const std::optional<double>& value) {
    return value ? json::Value(*value) : json::Value(nullptr);
}

json::Value size_pair(const Size2& size) { return json::Value::array({size.width, size.height}); }

}  // namespace

json::Value to_json(const ReadyReport& report) {
    json::Value out = json::Value::object();
    out["raw"] = report.raw;
    out["wPx"] = report.w_px;
    out["hPx"] = report.h_px;
    out["rotation"] = report.rotation;
    out["capW"] = report.cap_w;
    out["capH"] = report.cap_h;
    out["displayId"] = report.display_id;
    out["requestedDisplayId"] = report.requested_display_id;
    out["windowBounds"] = report.window_bounds ? json::Value(*report.window_bounds) : json::Value(nullptr);
    out["realMetrics"] = report.real_metrics ? json::Value(*report.real_metrics) : json::Value(nullptr);
    out["selectedSource"] = report.selected_source ? json::Value(*report.selected_source) : json::Value(nullptr);
    out["resourceOrientation"] = report.resource_orientation ? json::Value(*report.resource_orientation)
                                                             : json::Value(nullptr);
    out["degraded"] = report.degraded;
    out["readySeq"] = report.ready_seq;
    out["atMs"] = report.at_ms;
    out["legacy"] = report.legacy;
    return out;
}

json::Value to_json(const TargetGeometry& geometry) {
    json::Value out = json::Value::object();
    out["kind"] = geometry.kind;
    out["p"] = size_pair(geometry.p);
    out["d"] = size_pair(geometry.d);
    out["l"] = size_pair(geometry.l);
    out["rot"] = geometry.rot;
    out["panelTurn"] = geometry.panel_turn;
    return out;
}

json::Value to_json(const TapExpectation& expectation) {
    json::Value out = json::Value::object();
    switch (expectation.outcome) {
        case TapOutcome::ExpectHit: {
            out["expect"] = "expectHit";
            out["x"] = expectation.x;
            out["y"] = expectation.y;
            json::Value box = json::Value::object();
            box["x"] = expectation.origin_x;
            box["y"] = expectation.origin_y;
            box["w"] = expectation.width;
            box["h"] = expectation.height;
            out["box_rect"] = std::move(box);
            break;
        }
        case TapOutcome::ExpectMiss: out["expect"] = "expectMiss"; break;
        case TapOutcome::CaptureMismatch:
            out["expect"] = "captureMismatch";
            out["box_w"] = expectation.x;
            out["box_h"] = expectation.y;
            break;
        case TapOutcome::Unobserved:
            out["expect"] = "unobserved";
            out["x"] = expectation.x;
            out["y"] = expectation.y;
            break;
    }
    return out;
}

json::Value to_json(const TapCheck& check) {
    json::Value out = json::Value::object();
    out["expectation"] = to_json(check.expectation);
    out["errXPx"] = optional_number(check.err_x_px);
    out["errYPx"] = optional_number(check.err_y_px);
    out["ok"] = check.ok;
    return out;
}

}  // namespace vokta::cursor_link
