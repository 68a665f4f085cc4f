// The sweep verdict: direction words from landings, the flags, the overall word with its
// summary, the detail lines and the measured panel turn.
#include "desktop/cursor_link/sweep_verdict.hpp"

#include <gtest/gtest.h>

#include "desktop/cursor_link/sweep_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using testing::lands_exactly;
using testing::lands_moved;
using testing::lands_rot90;
using testing::SweepBuilder;

std::string portrait_verdict(const testing::LandingRule& rule, std::size_t landing_limit = SIZE_MAX) {
    SweepBuilder b;
    b.attempt(SweepDirection::Portrait);
    b.tap(rule, testing::main_plan(), landing_limit);
    return build_sweep_verdict(b.session, b.points).per_direction.at("portrait").verdict;
}

TEST(SweepVerdict, DirectionWordsFollowTheLandings) {
    struct Case {
        std::string name;
        testing::LandingRule rule;
        std::size_t landing_limit;
        std::string verdict;
    };
    const std::vector<Case> cases = {
        {"exact", lands_exactly(), SIZE_MAX, "identity"},
        {"nothing lands", [](const TapExpectation&) { return std::optional<std::array<double, 2>>(); }, SIZE_MAX,
         "no_landings"},
        {"17 of 29 landed", lands_moved([](double x, double y) { return std::array{1 - x, 1 - y}; }), 17,
         "inconclusive"},
        {"18 of 29 landed", lands_moved([](double x, double y) { return std::array{1 - x, 1 - y}; }), 18, "rot180"},
        {"axes swapped", lands_moved([](double x, double y) { return std::array{y, x}; }), SIZE_MAX, "axis_swapped"},
        {"x flipped", lands_moved([](double x, double y) { return std::array{1 - x, y}; }), SIZE_MAX, "x_flipped"},
        {"y flipped", lands_moved([](double x, double y) { return std::array{x, 1 - y}; }), SIZE_MAX, "y_flipped"},
        {"turned 90", lands_rot90(), SIZE_MAX, "rot90"},
        {"turned 270", lands_moved([](double x, double y) { return std::array{1 - y, x}; }), SIZE_MAX, "rot270"},
        {"letterbox 1.03x + 0.01", lands_moved([](double x, double y) { return std::array{1.03 * x + 0.01, y}; }),
         SIZE_MAX, "letterbox_mismatch"},
        {"offset 0.02", lands_moved([](double x, double y) { return std::array{x + 0.02, y + 0.02}; }), SIZE_MAX,
         "offset"},
        {"scatter", lands_moved([](double x, double y) {
             const double jitter = static_cast<int>(x * 1000 + y * 1000) % 2 == 0 ? 0.05 : -0.05;
             return std::array{x + jitter, y - jitter};
         }),
         SIZE_MAX, "inconclusive"},
    };
    for (const auto& c : cases) EXPECT_EQ(portrait_verdict(c.rule, c.landing_limit), c.verdict) << c.name;
}

TEST(SweepVerdict, ATapOnTheLetterboxBarThatLandsIsABarHit) {
    SweepBuilder b;
    DirectionAttempt& a = b.attempt(SweepDirection::Landscape);
    a.ready.w_px = 1440;
    a.ready.h_px = 1080;
    a.ready.rotation = 0;
    a.geometry = TargetGeometry{"ruzadi", {1920, 1080}, {1440, 1080}, {1440, 1080}, 0, 0};
    b.tap([](const TapExpectation& e) -> std::optional<std::array<double, 2>> {
        if (e.outcome == TapOutcome::ExpectMiss) return std::array{0.0, 0.0};
        return std::array{e.x, e.y};
    });
    const auto verdict = build_sweep_verdict(b.session, b.points);
    EXPECT_EQ(verdict.per_direction.at("landscape").verdict, "bar_hit");
    EXPECT_EQ(verdict.session, "problem");
    EXPECT_EQ(verdict.summary, kSummaryMappingProblem);
}

TEST(SweepVerdict, AttemptsThatCannotBeJudgedAreInconclusiveWithTheirReason) {
    struct Case {
        std::string name;
        std::function<void(DirectionAttempt&)> spoil;
        std::string flag;
    };
    const std::vector<Case> cases = {
        {"rotation not applied", [](DirectionAttempt& a) { std::swap(a.ready.w_px, a.ready.h_px); },
         "rotation_force_failed"},
        {"no geometry", [](DirectionAttempt& a) { a.geometry = std::unexpected(std::string("topology_ambiguous")); },
         "capture_mismatch"},
        {"capture shifted",
         [](DirectionAttempt& a) {
             a.tail = a.ready;
             a.tail->window_bounds = std::array{0.0, 0.0, 1080.0, 2400.0};
         },
         "capture_shifted"},
    };
    for (const auto& c : cases) {
        SweepBuilder b;
        b.attempt(SweepDirection::Portrait);
        b.tap(lands_exactly());
        c.spoil(b.session.attempts.back());
        const auto v = build_sweep_verdict(b.session, b.points).per_direction.at("portrait");
        EXPECT_EQ(v.verdict, "inconclusive") << c.name;
        EXPECT_EQ(v.flags, std::vector<std::string>{c.flag}) << c.name;
        EXPECT_EQ(v.observed, 0U) << c.name;
        EXPECT_EQ(v.matched, 0U) << c.name;
        EXPECT_EQ(v.total, 29U) << c.name;
    }
    // A tail that repeats the readiness report changes nothing.
    SweepBuilder b;
    b.attempt(SweepDirection::Portrait).tail = testing::ready_for(SweepDirection::Portrait);
    b.tap(lands_exactly());
    EXPECT_EQ(build_sweep_verdict(b.session, b.points).per_direction.at("portrait").verdict, "identity");
}

TEST(SweepVerdict, OnlyTheLatestAttemptOfADirectionIsJudged) {
    SweepBuilder b;
    b.attempt(SweepDirection::Landscape, 0);
    b.tap([](const TapExpectation&) { return std::optional<std::array<double, 2>>(); });
    b.attempt(SweepDirection::Landscape, 1);
    b.tap(lands_exactly(), {{50, 50}, {25, 25}});
    const auto v = build_sweep_verdict(b.session, b.points).per_direction.at("landscape");
    EXPECT_EQ(v, (DirectionVerdict{"identity", {}, 2, 2, 2, 2}));
}

TEST(SweepVerdict, TheOverallWordFollowsItsRules) {
    struct Case {
        std::string name;
        std::function<void(SweepBuilder&)> make;
        std::string session;
        std::string_view summary;
    };
    const auto two_identities_and = [](const testing::LandingRule& third_rule,
                                       std::function<void(DirectionAttempt&)> spoil) {
        return [third_rule, spoil](SweepBuilder& b) {
            b.attempt(SweepDirection::Portrait);
            b.tap(lands_exactly());
            b.attempt(SweepDirection::Landscape);
            b.tap(lands_exactly());
            b.attempt(SweepDirection::ReverseLandscape);
            if (spoil) spoil(b.session.attempts.back());
            b.tap(third_rule);
        };
    };
    const testing::LandingRule nothing = [](const TapExpectation&) { return std::optional<std::array<double, 2>>(); };
    const auto inconsistent = [](SweepBuilder& b) {
        b.session.dstate = *testing::phone_document(
            R"("defaultDisplay":{"metricsDebug":{"orientationConsistent":false}})");
    };
    const std::vector<Case> cases = {
        {"terminal error", [](SweepBuilder& b) { b.session.terminal_error = "ready_timeout"; }, "capture_error",
         kSummaryCaptureError},
        {"route unavailable", [](SweepBuilder& b) { b.session.route_unavailable = true; }, "route_unavailable",
         kSummaryRouteUnavailable},
        {"cancelled", [](SweepBuilder& b) { b.session.cancelled = true; }, "incomplete", kSummaryIncomplete},
        {"no attempts", [](SweepBuilder&) {}, "incomplete", kSummaryIncomplete},
        {"no attempts, topology transition", [](SweepBuilder& b) { b.session.flags = {"topology_transition"}; },
         "problem", kSummaryOrientationProblem},
        {"all identity", [](SweepBuilder& b) { b.all_three(lands_exactly()); }, "identity", kSummaryIdentity},
        {"all identity, orientation inconsistent",
         [&](SweepBuilder& b) {
             inconsistent(b);
             b.all_three(lands_exactly());
         },
         "identity", kSummaryIdentity},
        {"third rotation not applied",
         two_identities_and(lands_exactly(), [](DirectionAttempt& a) { a.ready.rotation = 90; }), "identity",
         kSummaryIdentity},
        {"third without landings", two_identities_and(nothing, nullptr), "incomplete", kSummaryIncomplete},
        {"third without landings, orientation inconsistent",
         [&](SweepBuilder& b) {
             inconsistent(b);
             two_identities_and(nothing, nullptr)(b);
         },
         "problem", kSummaryOrientationProblem},
        {"one direction turned",
         [](SweepBuilder& b) {
             b.attempt(SweepDirection::Portrait);
             b.tap(lands_exactly());
             b.attempt(SweepDirection::Landscape);
             b.tap(lands_rot90());
         },
         "problem", kSummaryMappingProblem},
    };
    for (const auto& c : cases) {
        SweepBuilder b;
        c.make(b);
        const auto v = build_sweep_verdict(b.session, b.points);
        EXPECT_EQ(v.session, c.session) << c.name;
        EXPECT_EQ(v.summary, c.summary) << c.name;
        if (b.session.attempts.empty()) {
            EXPECT_EQ(v.technical_details, "") << c.name;
        }
    }
}

TEST(SweepVerdict, SweepFlagsComeFromEveryDocumentOnce) {
    SweepBuilder b;
    b.session.flags = {"topology_transition"};
    b.session.dstate = *testing::phone_document(R"("defaultDisplay":{"metricsDebug":{"panelQuarterTurnSuspect":true,
        "orientationConsistent":false}})");
    b.attempt(SweepDirection::Portrait, 0, 0,
              testing::phone_document(R"("defaultDisplay":{"metricsDebug":{"orientationConsistent":false}})"));
    b.tap(lands_exactly());
    b.attempt(SweepDirection::Landscape, 0, 0,
              testing::phone_document(R"("defaultDisplay":{"metricsDebug":{"panelQuarterTurnSuspect":true}})"));
    b.tap(lands_exactly());
    EXPECT_EQ(build_sweep_verdict(b.session, b.points).flags,
              (std::vector<std::string>{"topology_transition", "orientation_inconsistent", "panel_quarter_turn"}));
}

TEST(SweepVerdict, ARuntimeGeometryThatDisagreesIsFlagged) {
    SweepBuilder b;
    b.attempt(SweepDirection::Portrait, 0, 0,
              testing::phone_document(R"("effectiveLogicalWidth":1080,"effectiveLogicalHeight":2340,
                  "defaultDisplay":{"rotation":0})"));
    b.tap(lands_exactly());
    b.attempt(SweepDirection::Landscape, 0, 0,
              testing::phone_document(R"("effectiveLogicalWidth":2400,"effectiveLogicalHeight":1080,
                  "defaultDisplay":{"rotation":90})"));
    b.tap(lands_exactly());
    const auto v = build_sweep_verdict(b.session, b.points);
    EXPECT_EQ(v.per_direction.at("portrait").flags, std::vector<std::string>{"runtime_geometry_disagrees"});
    EXPECT_EQ(v.per_direction.at("landscape").flags, std::vector<std::string>{});
}

TEST(SweepVerdict, DetailLinesCountMatchesAndCarryTheFlags) {
    SweepBuilder b;
    DirectionAttempt& a = b.attempt(SweepDirection::Landscape);
    a.ready.degraded = {"not_fullscreen"};
    a.ready.window_bounds = std::array{0.0, 0.0, 2400.0, 1080.0};
    std::vector<std::array<double, 2>> plan(3, std::array{50.0, 50.0});
    for (int i = 0; i < 26; ++i) plan.push_back({10.0 + 3 * i, 80.0 - 2 * i});
    b.tap(lands_rot90(), plan);
    const auto v = build_sweep_verdict(b.session, b.points);
    EXPECT_EQ(v.technical_details, "landscape: rot90 (matched=3/29 landed=29) flags=not_fullscreen");
}

TEST(SweepVerdict, TheMeasuredTurnAddsTheAgreedAngleToTheModelsTurn) {
    struct Case {
        std::string name;
        std::int16_t panel_turn;
        std::function<void(SweepBuilder&)> change;
        std::optional<std::uint16_t> turn;
    };
    const std::vector<Case> cases = {
        {"rot90 on a turn of 270", 270, nullptr, 0},
        {"rot90 on a turn of 0", 0, nullptr, 90},
        {"cancelled", 0, [](SweepBuilder& b) { b.session.cancelled = true; }, std::nullopt},
        {"another phone in an attempt", 0,
         [](SweepBuilder& b) {
             b.session.attempts[1].dstate = std::make_shared<const json::Value>(
                 json::parse(R"({"deviceModel":"XYZ","nativeWidth":1080,"nativeHeight":2400})").value());
         },
         std::nullopt},
        {"a topology transition", 0, [](SweepBuilder& b) { b.session.flags = {"topology_transition"}; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SweepBuilder b;
        b.all_three(lands_rot90(), c.panel_turn);
        if (c.change) c.change(b);
        const auto v = build_sweep_verdict(b.session, b.points);
        EXPECT_EQ(measured_panel_turn(b.session, v), c.turn) << c.name;
    }
}

TEST(SweepVerdict, LineFitNeedsThreeSpreadPairs) {
    const std::vector<std::array<double, 2>> line = {{0, 1}, {1, 3}, {2, 5}};
    const LineFit fit = fit_line(line);
    EXPECT_TRUE(fit.ok);
    EXPECT_DOUBLE_EQ(fit.slope, 2);
    EXPECT_DOUBLE_EQ(fit.intercept, 1);
    EXPECT_FALSE(fit_line(std::vector<std::array<double, 2>>{{0, 1}, {1, 3}}).ok);
    EXPECT_FALSE(fit_line(std::vector<std::array<double, 2>>{{1, 1}, {1, 3}, {1, 5}}).ok);
    EXPECT_FALSE(matches_rot90({}));
}

}  // namespace
}  // namespace vokta::cursor_link
