#include "hid/hid_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/hex.hpp"

namespace vokta::hid {
namespace {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    return vokta::common::hex_encode(bytes);
}

TEST(HidReport, CoordinatesScaleRoundAndClamp) {
    struct Case {
        double percent;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {100, 32767},
        {50, 16384},
        {-5, 0},
        {150, 32767},
        {0.0015, 0},
        {0.0016, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {HUGE_VAL, 32767},
        {-HUGE_VAL, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report_coordinate(c.percent), c.expected) << c.percent;
    }
}

TEST(HidReport, EncodesEveryForm) {
    const std::uint8_t keys_a_b[] = {0x04, 0x05};
    const std::uint8_t seven_keys[] = {4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"keyboard left shift alone", hex(keyboard_report(modifier::kLeftShift, {})), "0200000000000000"},
        {"keyboard release", hex(keyboard_report(0, {})), "0000000000000000"},
        {"keyboard two keys", hex(keyboard_report(modifier::kRightGui, keys_a_b)), "8000040500000000"},
        {"keyboard keeps six keys", hex(keyboard_report(0, seven_keys)), "0000040506070809"},
        {"mouse neutral", hex(mouse_report(0, 0, 0)), "0000000000"},
        {"mouse moves and clamps", hex(mouse_report(mouse_button::kLeft | mouse_button::kForward, 200, -300, 1, -1)),
         "117f8101ff"},
        {"mouse keeps five button bits", hex(mouse_report(0xFF, 0, 0)), "1f00000000"},
        {"absolute pointer", hex(absolute_pointer_report(mouse_button::kRight, 100, 0, -2)), "02ff7f0000fe"},
        {"touch down at the far edge", hex(touch_report(true, 3, 100, 50, 1)), "0103ff7f00000040000001"},
        {"touch below zero", hex(touch_report(false, 0, -5, -5, 0)), "0000000000000000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.what;
    }
}

TEST(HidReport, TenContactFormMarksEachSlot) {
    std::array<TouchContact, kTouchSlots> contacts{};
    contacts[0] = {true, 100, 0};
    contacts[9] = {false, 50, 100};  // lifted: keeps its last position
    const MultiTouchReport report = multi_touch_report(contacts);
    ASSERT_EQ(report.size(), 50U);
    EXPECT_EQ(vokta::common::hex_encode(std::span(report).first(5)), "03ff7f0000");
    EXPECT_EQ(vokta::common::hex_encode(std::span(report).subspan(5, 5)), "1000000000");
    EXPECT_EQ(vokta::common::hex_encode(std::span(report).subspan(45, 5)), "900040ff7f");
    EXPECT_TRUE(multi_touch_slot_down(report, 0));
    EXPECT_FALSE(multi_touch_slot_down(report, 1));
    EXPECT_FALSE(multi_touch_slot_down(report, 9));
    EXPECT_FALSE(multi_touch_slot_down(report, 10));
}

}  // namespace
}  // namespace vokta::hid
