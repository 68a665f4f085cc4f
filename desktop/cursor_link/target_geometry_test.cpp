// The geometry model: which documents resolve to which geometry or model error, the panel-turn
// guess, where taps are expected to land and how a landing is graded.
#include "desktop/cursor_link/target_geometry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {
namespace {

json::Value doc(std::string_view text) { return json::parse(text).value(); }

ReadyReport ready(std::uint32_t w, std::uint32_t h, std::uint16_t rotation = 0) {
    ReadyReport r;
    r.w_px = w;
    r.h_px = h;
    r.rotation = rotation;
    return r;
}

constexpr std::string_view kExternal = R"("externalDisplays":[{"displayId":2,"physicalWidth":1920,"physicalHeight":1080,
    "logicalWidth":1440,"logicalHeight":1080}])";

std::string outcome_text(const GeometryOutcome& outcome) {
    if (!outcome) return outcome.error();
    const auto& g = *outcome;
    return g.kind + " p=" + std::to_string(int(g.p.width)) + "x" + std::to_string(int(g.p.height)) +
           " d=" + std::to_string(int(g.d.width)) + "x" + std::to_string(int(g.d.height)) +
           " l=" + std::to_string(int(g.l.width)) + "x" + std::to_string(int(g.l.height)) +
           " rot=" + std::to_string(g.rot) + " turn=" + std::to_string(g.panel_turn);
}

TEST(TargetGeometry, DocumentsResolveToTheirPathOrAModelError) {
    struct Case {
        std::string document;
        ReadyReport report;
        std::string expected;
    };
    const std::string ext(kExternal);
    const std::vector<Case> cases = {
        {"[]", ready(1080, 2400), "display_params_untrusted"},
        {"{}", ready(1080, 2400), "display_params_untrusted"},
        {R"({"topologyKind":"internal"})", ready(1080, 2400), "display_params_untrusted"},
        {R"({"topologyKind":"nonsense"})", ready(1080, 2400), "display_params_untrusted"},
        {R"({"defaultDisplay":{}})", ready(1080, 2400), "topology_ambiguous"},
        {R"({"topologyKind":"mirror","defaultDisplay":{}})", ready(1080, 2400), "topology_ambiguous"},
        // Internal: the display in its natural orientation, the report's rotation kept.
        {R"({"topologyKind":"internal","defaultDisplay":{},"effectiveSizeTrust":"trusted","nativeWidth":1080,
            "nativeHeight":2400})",
         ready(2400, 1080, 90), "internal p=1080x2400 d=1080x2400 l=1080x2400 rot=90 turn=0"},
        {R"({"topologyKind":"internal_override","defaultDisplay":{},"effectiveSizeTrust":"trusted",
            "nativeWidth":1080,"nativeHeight":2400})",
         ready(1080, 2400), "internal_override p=1080x2400 d=1080x2400 l=1080x2400 rot=0 turn=0"},
        {R"({"topologyKind":"internal","defaultDisplay":{},"nativeWidth":1080,"nativeHeight":2400})", ready(1080, 2400),
         "display_params_untrusted"},
        {R"({"topologyKind":"internal","defaultDisplay":{},"effectiveSizeTrust":"trusted","nativeWidth":1080})",
         ready(1080, 2400), "display_params_untrusted"},
        {R"({"topologyKind":"internal","defaultDisplay":{},"effectiveSizeTrust":"trusted","nativeWidth":1080,
            "nativeHeight":2400})",
         ready(0, 2400), "display_params_untrusted"},
        // External: the target display, or the only one there is.
        {R"({"topologyKind":"desktop","defaultDisplay":{},"targetDisplayId":2,)" + ext + "}", ready(1440, 1080),
         "dex p=1920x1080 d=1440x1080 l=1440x1080 rot=0 turn=0"},
        {R"({"topologyKind":"ruzadi_override","defaultDisplay":{},"targetDisplayId":7,"effectiveSizeTrust":"trusted",
            "effectiveLogicalWidth":1400,"effectiveLogicalHeight":1000,)" +
             ext + "}",
         ready(1400, 1000), "ruzadi p=1920x1080 d=1440x1080 l=1400x1000 rot=0 turn=0"},
        {R"({"topologyKind":"ruzadi","defaultDisplay":{},"targetDisplayId":2,"effectiveLogicalWidth":1400,
            "effectiveLogicalHeight":1000,)" +
             ext + "}",
         ready(1400, 1000), "display_params_untrusted"},
        {R"({"topologyKind":"desktop","defaultDisplay":{},"targetDisplayId":2,"externalDisplays":[
            {"displayId":3,"physicalWidth":1,"physicalHeight":1,"logicalWidth":1,"logicalHeight":1},
            {"displayId":4,"physicalWidth":1,"physicalHeight":1,"logicalWidth":1,"logicalHeight":1}]})",
         ready(1, 1), "topology_ambiguous"},
        {R"({"topologyKind":"desktop","defaultDisplay":{},"targetDisplayId":2,"externalDisplays":[]})", ready(1, 1),
         "topology_ambiguous"},
        {R"({"topologyKind":"desktop","defaultDisplay":{},"targetDisplayId":2.0,"externalDisplays":[
            {"displayId":3,"physicalWidth":1,"physicalHeight":1,"logicalWidth":0,"logicalHeight":1}]})",
         ready(1, 1), "display_params_untrusted"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome_text(resolve_target_geometry(doc(c.document), c.report, {})), c.expected) << c.document;
    }
}

TEST(TargetGeometry, PanelTurnGuessTakesARememberedTurnOnlyAmongThePossibleOnes) {
    struct Case {
        double nw, nh, dw, dh;
        PreferredTurn preferred;
        int turn;
    };
    const std::vector<Case> cases = {
        {1600, 2560, 2560, 1600, {}, 270},
        {1600, 2560, 2560, 1600, {true, 90}, 90},
        {1600, 2560, 2560, 1600, {true, 180}, 270},
        {1080, 2400, 1080, 2340, {}, 0},
        {1080, 2400, 1080, 2340, {true, 90}, 0},
        {1080, 2400, 1080, 2340, {true, 180}, 180},
        // Aspect ratios 2.22 and 2.17 differ by 2.3 %: no quarter turn; 2.22 and 2.19 (1.4 %): one.
        {1000, 2220, 2170, 1000, {}, 0},
        {1000, 2220, 2190, 1000, {}, 270},
        {0, 2560, 2560, 1600, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guess_panel_turn(c.nw, c.nh, c.dw, c.dh, c.preferred), c.turn)
            << c.nw << "x" << c.nh << " on " << c.dw << "x" << c.dh;
    }
}

TEST(TargetGeometry, TurnsMapTheNormalizedPosition) {
    EXPECT_EQ(turn_position(90, 0.25, 0.5), (std::array{0.5, 0.75}));
    EXPECT_EQ(turn_position(180, 0.25, 0.5), (std::array{0.75, 0.5}));
    EXPECT_EQ(turn_position(270, 0.25, 0.5), (std::array{0.5, 0.25}));
    EXPECT_EQ(turn_position(0, 0.25, 0.5), (std::array{0.25, 0.5}));
}

TargetGeometry internal_portrait() { return {"internal", {1080, 2400}, {1080, 2400}, {1080, 2400}, 0, 0}; }

TEST(TargetGeometry, ExpectationsFollowTheNestedRectangles) {
    struct Case {
        std::string name;
        ReadyReport report;
        TargetGeometry geometry;
        double x_pct, y_pct;
        TapOutcome outcome;
        double x, y;
    };
    ReadyReport partial = ready(1080, 2400);
    partial.degraded = {"not_fullscreen"};
    partial.window_bounds = std::array{0.0, 0.0, 1080.0, 1200.0};
    const TargetGeometry four_three{"ruzadi", {1920, 1080}, {1440, 1080}, {1440, 1080}, 0, 0};
    const std::vector<Case> cases = {
        {"centre", ready(1080, 2400), internal_portrait(), 50, 50, TapOutcome::ExpectHit, 540, 1200},
        {"rotated 90",
         ready(2400, 1080, 90),
         {"internal", {1080, 2400}, {1080, 2400}, {1080, 2400}, 90, 0},
         25,
         50,
         TapOutcome::ExpectHit,
         1200,
         810},
        {"panel turned 270",
         ready(2560, 1600),
         {"internal", {1600, 2560}, {2560, 1600}, {2560, 1600}, 0, 270},
         25,
         50,
         TapOutcome::ExpectHit,
         1280,
         400},
        {"side bar of a 4:3 display on 16:9", ready(1440, 1080), four_three, 2, 50, TapOutcome::ExpectMiss, 0, 0},
        {"inside the 4:3 display", ready(1440, 1080), four_three, 50, 50, TapOutcome::ExpectHit, 720, 540},
        {"content 1 px wider than the surface", ready(1439, 1080), four_three, 50, 50, TapOutcome::ExpectHit, 720, 540},
        {"content 1.5 px wider",
         ready(1080, 2400),
         {"ruzadi", {1080, 2400}, {1080, 2400}, {1081.5, 2400}, 0, 0},
         50,
         50,
         TapOutcome::CaptureMismatch,
         1081.5,
         2400},
        {"outside the window bounds", partial, internal_portrait(), 50, 75, TapOutcome::Unobserved, 540, 1800},
        {"inside the window bounds", partial, internal_portrait(), 50, 25, TapOutcome::ExpectHit, 540, 600},
    };
    for (const auto& c : cases) {
        const auto e = expect_tap(c.report, c.geometry, c.x_pct, c.y_pct);
        EXPECT_EQ(e.outcome, c.outcome) << c.name;
        EXPECT_DOUBLE_EQ(e.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(e.y, c.y) << c.name;
    }
    EXPECT_EQ(expect_tap(ready(1080, 2400), std::unexpected(std::string("topology_ambiguous")), 50, 50).outcome,
              TapOutcome::CaptureMismatch);
}

TEST(TargetGeometry, GradingUsesEightPixelsOrOnePointFivePercent) {
    struct Case {
        std::string name;
        std::uint32_t width;
        double x_error;
        std::optional<bool> landed_ok;  // none: not landed
    };
    const std::vector<Case> cases = {
        {"8 px on narrow content", 400, 8.0, true}, {"8.5 px on narrow content", 400, 8.5, false},
        {"30 px on 2000 px", 2000, 30.0, true},     {"30.5 px on 2000 px", 2000, 30.5, false},
        {"no landing", 400, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const ReadyReport r = ready(c.width, 1000);
        const TargetGeometry g{"internal", {double(c.width), 1000}, {double(c.width), 1000}, {double(c.width), 1000}, 0,
                               0};
        const double expected_x = c.width / 2.0;
        std::optional<std::array<double, 2>> landed;
        if (c.landed_ok) landed = std::array{expected_x + c.x_error, 500.0};
        const TapCheck check = check_tap(r, g, 50, 50, landed);
        EXPECT_EQ(check.ok, c.landed_ok.value_or(false)) << c.name;
        EXPECT_EQ(check.err_x_px.has_value(), c.landed_ok.has_value()) << c.name;
    }
    // A bar tap is right only when nothing landed.
    const ReadyReport r = ready(1440, 1080);
    const TargetGeometry four_three{"ruzadi", {1920, 1080}, {1440, 1080}, {1440, 1080}, 0, 0};
    EXPECT_TRUE(check_tap(r, four_three, 2, 50, std::nullopt).ok);
    const TapCheck bar = check_tap(r, four_three, 2, 50, std::array{10.0, 10.0});
    EXPECT_FALSE(bar.ok);
    EXPECT_FALSE(bar.err_x_px);
}

}  // namespace
}  // namespace vokta::cursor_link
