#include "testing/phone_app/raw_test_reports.hpp"

#include <gtest/gtest.h>

namespace vokta::testing::phone_app {
namespace {

// The word forms the desktop's report readers take: positional words for the old readiness and
// hit reports, key=value words for the geometry reports.
TEST(RawTestReports, WriteTheWordsTheDesktopReads) {
    EXPECT_EQ(raw_test_ready_args({}), "portrait 1080 2400 0 1080 2400 0");
    RawTestReady ready;
    ready.target = "landscape";
    ready.rotation = 1;
    ready.display_id = -1;
    EXPECT_EQ(raw_test_ready_args(ready), "landscape 1080 2400 1 1080 2400 -1");

    RawTestHit hit;
    hit.raw_x = 100.25;
    hit.x = 0.1;
    EXPECT_EQ(raw_test_hit_args(hit), "portrait 0 3 4098 1 1 100.25 1200 0.1 1200 1000 1000");

    RawTestGeometry geometry;
    EXPECT_EQ(raw_test_geometry_args(geometry),
              "target=portrait w=1080 h=2400 rot=0 capW=1080 capH=2400 displayId=0 win=0,0,1080,2400 "
              "real=1080x2400 degraded=none");
    geometry.source = "overlay";
    geometry.resource_orientation = 2;
    geometry.degraded = {"not_fullscreen", "cutout"};
    geometry.window = {0.5, -3.0, 1080.0, 2400.0};
    EXPECT_EQ(raw_test_geometry_args(geometry),
              "target=portrait w=1080 h=2400 rot=0 capW=1080 capH=2400 displayId=0 win=0.5,-3,1080,2400 "
              "real=1080x2400 src=overlay res=2 degraded=not_fullscreen,cutout");
}

}  // namespace
}  // namespace vokta::testing::phone_app
