#include "desktop/runtime_engine/passthrough/passthrough_keyboard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vokta::runtime_engine::passthrough {
namespace {

using Report = vokta::hid::KeyboardReport;
constexpr std::uint8_t key_a = 0x04;
constexpr std::uint8_t key_b = 0x05;
constexpr std::uint8_t left_shift = 0xE1;
constexpr std::uint8_t right_gui = 0xE7;

TEST(PassthroughKeyboardTest, RolloverKeepsPressOrderAndMovesLaterKeysUp) {
    PassthroughKeyboard keyboard;
    EXPECT_EQ(keyboard.press(key_a), (Report{0, 0, key_a, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.press(key_b), (Report{0, 0, key_a, key_b, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.release(key_a), (Report{0, 0, key_b, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.press(key_b), std::nullopt) << "already down";
    EXPECT_EQ(keyboard.release(key_a), std::nullopt) << "already up";
}

TEST(PassthroughKeyboardTest, ModifiersAreBitsReportedOnChangeOnly) {
    PassthroughKeyboard keyboard;
    EXPECT_EQ(keyboard.press(left_shift), (Report{0x02, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.press(left_shift), std::nullopt);
    EXPECT_EQ(keyboard.press(right_gui), (Report{0x82, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.press(key_a), (Report{0x82, 0, key_a, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.release(left_shift), (Report{0x80, 0, key_a, 0, 0, 0, 0, 0}));
    EXPECT_EQ(keyboard.release(left_shift), std::nullopt);
}

TEST(PassthroughKeyboardTest, SeventhKeyIsDroppedAndForgotten) {
    PassthroughKeyboard keyboard;
    for (std::uint8_t key = 0x04; key < 0x0A; ++key) {
        ASSERT_TRUE(keyboard.press(key));
    }
    EXPECT_EQ(keyboard.press(0x0A), std::nullopt);
    EXPECT_EQ(keyboard.release(0x0A), std::nullopt);
    EXPECT_EQ(keyboard.release(0x04), (Report{0, 0, 0x05, 0x06, 0x07, 0x08, 0x09, 0}));
    EXPECT_EQ(keyboard.press(0x0A), (Report{0, 0, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}));
}

}  // namespace
}  // namespace vokta::runtime_engine::passthrough
