#pragma once
// Sweeps assembled by hand for the verdict and record tests: attempts of a phone with a
// 1080 x 2400 panel in the three directions, and taps that land where a rule puts them.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/cursor_link/sweep_data.hpp"
#include "desktop/cursor_link/sweep_run.hpp"

namespace vokta::cursor_link::testing {

inline const std::vector<std::array<double, 2>>& main_plan() { return main_point_plan(); }

inline std::shared_ptr<const json::Value> phone_document(std::string_view extra = "") {
    std::string text = R"({"deviceModel":"ABC-1","nativeWidth":1080,"nativeHeight":2400,"topologyKind":"internal",)"
                       R"("effectiveSizeTrust":"trusted","defaultDisplay":{})";
    if (!extra.empty()) text += "," + std::string(extra);
    return std::make_shared<const json::Value>(json::parse(text + "}").value());
}

inline ReadyReport ready_for(SweepDirection direction) {
    ReadyReport r;
    const bool portrait = direction == SweepDirection::Portrait;
    r.w_px = portrait ? 1080 : 2400;
    r.h_px = portrait ? 2400 : 1080;
    r.rotation = direction == SweepDirection::Portrait ? 0 : direction == SweepDirection::Landscape ? 90 : 270;
    r.cap_w = r.w_px;
    r.cap_h = r.h_px;
    return r;
}

// Where a tap lands given its expectation; none: it did not land.
using LandingRule = std::function<std::optional<std::array<double, 2>>(const TapExpectation&)>;

inline LandingRule lands_exactly() {
    return [](const TapExpectation& e) -> std::optional<std::array<double, 2>> {
        if (e.outcome != TapOutcome::ExpectHit) return std::nullopt;
        return std::array{e.x, e.y};
    };
}

// Lands at the expected position moved by a rule on fractions of the content area.
inline LandingRule lands_moved(std::function<std::array<double, 2>(double ex, double ey)> move) {
    return [move](const TapExpectation& e) -> std::optional<std::array<double, 2>> {
        if (e.outcome != TapOutcome::ExpectHit) return std::nullopt;
        const auto [ox, oy] = move((e.x - e.origin_x) / e.width, (e.y - e.origin_y) / e.height);
        return std::array{e.origin_x + ox * e.width, e.origin_y + oy * e.height};
    };
}

inline LandingRule lands_rot90() {
    return lands_moved([](double ex, double ey) { return std::array{ey, 1 - ex}; });
}

struct SweepBuilder {
    SweepSession session;
    std::vector<SweepPoint> points;

    SweepBuilder() { session.dstate = *phone_document(); }

    DirectionAttempt& attempt(SweepDirection direction, std::uint32_t number = 0, std::int16_t panel_turn = 0,
                              std::shared_ptr<const json::Value> document = phone_document()) {
        DirectionAttempt a;
        a.direction = direction;
        a.attempt = number;
        a.ready = ready_for(direction);
        const Size2 natural{1080, 2400};
        const Size2 panel = panel_turn == 90 || panel_turn == 270 ? Size2{2400, 1080} : natural;
        a.geometry = TargetGeometry{"internal", panel, natural, natural, a.ready.rotation, panel_turn};
        a.dstate = std::move(document);
        session.attempts.push_back(std::move(a));
        return session.attempts.back();
    }

    // Taps the plan on the last attempt.
    void tap(const LandingRule& rule, const std::vector<std::array<double, 2>>& plan = main_plan(),
             std::size_t landing_limit = SIZE_MAX) {
        const DirectionAttempt& a = session.attempts.back();
        std::size_t landed = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            SweepPoint p;
            p.index = i;
            p.attempt = a.attempt;
            p.direction = a.direction;
            p.emit.x_pct = plan[i][0];
            p.emit.y_pct = plan[i][1];
            p.emit.point_index = i;
            const auto at = rule(expect_tap(a, plan[i][0], plan[i][1]));
            if (at && landed < landing_limit) {
                ++landed;
                p.state = LandingState::InTime;
                p.landing = TapLanding{};
                p.landing->raw_x = (*at)[0];
                p.landing->raw_y = (*at)[1];
            }
            p.check = check_tap(a, p);
            points.push_back(std::move(p));
        }
    }

    void all_three(const LandingRule& rule, std::int16_t panel_turn = 0) {
        for (auto direction : {SweepDirection::Portrait, SweepDirection::Landscape, SweepDirection::ReverseLandscape}) {
            attempt(direction, 0, panel_turn);
            tap(rule);
        }
    }
};

}  // namespace vokta::cursor_link::testing
