#include "desktop/runtime_engine/passthrough/pointer_report.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta::runtime_engine::passthrough {
namespace {

TEST(PointerReportTest, PacksButtonsCoordinatesAndWheel) {
    struct Case {
        std::uint8_t buttons;
        double x, y;
        std::int8_t wheel;
        vokta::hid::AbsolutePointerReport want;
    };
    const std::vector<Case> cases = {
        {0, 50, 50, 0, {0, 0x00, 0x40, 0x00, 0x40, 0}},      // 16383.5 rounds away from zero
        {0, 150, -20, 0, {0, 0xFF, 0x7F, 0x00, 0x00, 0}},    // clamped to the edges
        {0, 100.2, -3, 0, {0, 0xFF, 0x7F, 0x00, 0x00, 0}},
        {0x01 | 0x04, 0, 100, 1, {0x05, 0, 0, 0xFF, 0x7F, 0x01}},
        {0x02, 25, 75, -1, {0x02, 0x00, 0x20, 0xFF, 0x5F, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack_pointer_report(c.buttons, c.x, c.y, c.wheel), c.want) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::passthrough
