#include "desktop/runtime_engine/router/surface_rotation.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::RouterFixture;
using testing::RouterHarness;
using SO = ScreenOrientation;

struct RotationCase {
    const char* label;
    std::int32_t rotation;
    double width;
    double height;
    std::optional<SO> forced;
    SO orientation;  // in force afterwards
    bool natural_is_landscape;
    const char* label_text;
    const char* outcome;
    const char* reason;
    Value degraded;
};

TEST(SurfaceRotationTable, ReportsBecomeOrientations) {
    const RotationCase cases[] = {
        {"tall panel turned", 90, 1080, 2400, std::nullopt, SO::landscape_left, true, "portraitInverted", "applied",
         "surface_rotation", nullptr},
        {"wide panel turned", 90, 2400, 1080, std::nullopt, SO::landscape_left, false, "landscapeLeft", "applied",
         "surface_rotation", nullptr},
        {"wide panel upright", 0, 2400, 1080, std::nullopt, SO::portrait, true, "landscapeLeft", "applied",
         "surface_rotation", nullptr},
        {"not a right angle", 45, 1080, 2400, std::nullopt, SO::landscape_right, false, "landscapeRight", "ignored",
         "unknown_rotation", "unknown_rotation"},
        {"full turn", 360, 1080, 2400, std::nullopt, SO::landscape_right, false, "landscapeRight", "ignored",
         "unknown_rotation", "unknown_rotation"},
        {"no width", 180, 0, 2400, std::nullopt, SO::portrait_inverted, false, "portraitInverted", "applied",
         "surface_rotation", "non_positive_dimensions"},
        {"square", 270, 1000, 1000, std::nullopt, SO::landscape_right, false, "landscapeRight", "applied",
         "surface_rotation", "square_dimensions"},
        {"forced", 90, 1080, 2400, SO::portrait, SO::landscape_right, false, "portrait", "ignored",
         "forced_orientation", nullptr},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.state_.forced_orientation = c.forced;
        apply_surface_rotation(h.state_, c.rotation, c.width, c.height);
        EXPECT_EQ(h.state_.orientation, c.orientation);
        EXPECT_EQ(h.state_.natural_is_landscape, c.natural_is_landscape);
        const auto records = h.trace().events("session_rot");
        ASSERT_EQ(records.size(), 1U);
        const Value& record = records[0];
        EXPECT_EQ(record["label"], c.label_text);
        EXPECT_EQ(record["outcome"], c.outcome);
        EXPECT_EQ(record["reason"], c.reason);
        EXPECT_EQ(record["degraded"], c.degraded);
        EXPECT_EQ(record["surfaceRotation"], c.rotation);
        EXPECT_EQ(record["current"], "landscapeRight");
        EXPECT_EQ(record.contains("willSwitch"), std::string(c.outcome) == "applied");
        if (std::string(c.outcome) == "applied") {
            EXPECT_EQ(h.state_.orientation_label, engine_bridge::orientation_from_text(c.label_text));
        }
    }
}

TEST_F(RouterFixture, DegradedReportKeepsTheLearnedPanelShape) {
    apply_surface_rotation(state_, 90, 1080, 2400);
    ASSERT_TRUE(state_.natural_is_landscape);
    apply_surface_rotation(state_, 180, -1, 2400);
    EXPECT_TRUE(state_.natural_is_landscape);
    EXPECT_EQ(trace().events("session_rot").back()["label"], "landscapeRight");
}

TEST_F(RouterFixture, RepeatedReportSwitchesNothing) {
    apply_surface_rotation(state_, 90, 1080, 2400);
    ASSERT_EQ(trace().events("engine_release_repress").size(), 1U);
    apply_surface_rotation(state_, 90, 1080, 2400);
    EXPECT_EQ(trace().events("session_rot").back()["willSwitch"], false);
    EXPECT_EQ(trace().events("engine_release_repress").size(), 1U);
}

TEST_F(RouterFixture, NonFiniteSizesAreWrittenAsNull) {
    apply_surface_rotation(state_, 0, std::nan(""), 2400);
    const Value record = trace().events("session_rot").back();
    EXPECT_TRUE(record["wPx"].is_null());
    EXPECT_EQ(record["hPx"], 2400.0);
    EXPECT_EQ(record["degraded"], "non_positive_dimensions");
}

}  // namespace
}  // namespace vokta::runtime_engine::router
