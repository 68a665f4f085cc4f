#include "desktop/runtime_engine/fingers/ios_frame.hpp"

#include <gtest/gtest.h>

namespace vokta::runtime_engine::fingers {
namespace {

TEST(IosFrameTest, EveryHidValueSurvivesTheTripThroughPercent) {
    for (std::uint32_t v = 0; v <= vokta::hid::kMaxReportCoordinate; ++v) {
        const auto value = static_cast<std::uint16_t>(v);
        ASSERT_EQ(vokta::hid::report_coordinate(percent_of_hid(value)), value) << v;
    }
}

TEST(IosFrameTest, AllUpFrameKeepsTheLastCoordinatesAndWritesTheAuxiliary) {
    ContactCoords last{};
    last[3] = {0x1234, 0x0102};
    vokta::hid::MultiTouchReport frame = all_up_frame(last);
    for (std::size_t slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(frame[slot * 5], slot << 4) << slot;
    }
    EXPECT_EQ(frame[16], 0x34);
    EXPECT_EQ(frame[17], 0x12);
    EXPECT_EQ(frame[18], 0x02);
    EXPECT_EQ(frame[19], 0x01);

    write_auxiliary(frame, 9);
    EXPECT_EQ(frame[45], 0x93);
    EXPECT_EQ(frame_coords(frame)[9], auxiliary_point);
    EXPECT_EQ(frame_coords(frame)[3], last[3]);
    EXPECT_EQ(frame[15], 0x30) << "other contacts untouched";
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
