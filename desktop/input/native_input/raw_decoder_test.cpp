#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/input/native_input/worker_fixture.hpp"

namespace vokta::native_input::testing {
namespace {

using platform::RawKeyPacket;
using platform::RawMousePacket;

struct KeyCodeCase {
    const char* label;
    std::uint16_t make;
    std::uint16_t flags;
    std::optional<std::uint16_t> code;
};

TEST(KeyCode, FromScanCodeAndPrefix) {
    const std::vector<KeyCodeCase> cases = {
        {"A", 0x1E, 0, 0x001E},
        {"A released", 0x1E, RawKeyPacket::key_break, 0x001E},
        {"Enter", 0x1C, 0, 0x001C},
        {"numpad Enter", 0x1C, RawKeyPacket::key_e0, 0xE01C},
        {"right Ctrl", 0x1D, RawKeyPacket::key_e0, 0xE01D},
        {"Up", 0x48, RawKeyPacket::key_e0, 0xE048},
        {"left Shift", 0x2A, 0, 0x002A},
        {"bit 7 ignored", 0x9E, 0, 0x001E},
        {"E0 2A", 0x2A, RawKeyPacket::key_e0, std::nullopt},
        {"E0 AA", 0xAA, RawKeyPacket::key_e0, std::nullopt},
        {"E0 36", 0x36, RawKeyPacket::key_e0, std::nullopt},
        {"E0 B6", 0xB6, RawKeyPacket::key_e0, std::nullopt},
        {"E1 sequence (Pause)", 0x1D, RawKeyPacket::key_e1, std::nullopt},
        {"overrun", 0xFF, 0, std::nullopt},
        {"no code", 0, 0, std::nullopt},
        {"low bits zero", 0x80, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_code_of({keyboard1, c.make, c.flags}), c.code) << c.label;
    }
}

class RawDecoder : public WorkerFixture {
protected:
    RawDecoder() {
        begin();
        attach();
    }
};

TEST_F(RawDecoder, HeldKeyGivesOnePressAndOneRelease) {
    send(key_packet(0x1E, true));
    send(key_packet(0x1E, true));
    send(key_packet(0x1E, true));
    send(key_packet(0x1E, false));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x1E, true), key(0x1E, false)));
    EXPECT_EQ(shared.counters.repeats_dropped, 2u);
    EXPECT_EQ(shared.counters.rim_foreground, 4u);
}

TEST_F(RawDecoder, TwoKeyboardsHoldingOneKey) {
    send(key_packet(0x11, true, false, keyboard1));
    send(key_packet(0x11, true, false, keyboard2));
    send(key_packet(0x11, false, false, keyboard1));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x11, true)));
    send(key_packet(0x11, false, false, keyboard2));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x11, false)));
    EXPECT_EQ(shared.counters.repeats_dropped, 2u);
}

TEST_F(RawDecoder, KeyHeldWhenForegroundArrivesIsIgnoredUntilPressedAgain) {
    focus(other_window);
    desktop->set_held_keys({0x1E});
    focus(mapping_window);
    send(key_packet(0x1E, true));
    send(key_packet(0x1E, false));
    EXPECT_THAT(inputs(), ::testing::IsEmpty());
    send(key_packet(0x1E, true));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x1E, true)));
    EXPECT_EQ(shared.counters.suppressed_drops, 2u);
}

TEST_F(RawDecoder, ReleaseWithoutPressIsSuppressed) {
    send(key_packet(0x1E, false));
    EXPECT_THAT(inputs(), ::testing::IsEmpty());
    EXPECT_EQ(shared.counters.suppressed_drops, 1u);
}

TEST_F(RawDecoder, ShiftCodesAroundNavigationKeysAreDropped) {
    send(key_packet(0x2A, true, true));
    send(key_packet(0x48, true, true));
    send(key_packet(0x48, false, true));
    send(key_packet(0xAA, false, true));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0xE048, true), key(0xE048, false)));
}

TEST_F(RawDecoder, RightAltAloneTogglesCaptureAndNeverReachesTheEngine) {
    store_capture_spec(shared, session_id, {});
    send(key_packet(0x38, true, true));
    send(key_packet(0x38, true, true));
    send(key_packet(0x38, false, true));
    EXPECT_EQ(shared.counters.right_alt_toggles, 1u);
    EXPECT_TRUE(block().wanted);
    EXPECT_TRUE(state->captured());
    for (const auto& record : take()) {
        EXPECT_FALSE(std::holds_alternative<engine_bridge::NativeInputRecord>(record.item));
    }
    send(key_packet(0x38, true, true));
    send(key_packet(0x38, false, true));
    EXPECT_EQ(shared.counters.right_alt_toggles, 2u);
    EXPECT_FALSE(block().wanted);
    EXPECT_FALSE(state->captured());
}

TEST_F(RawDecoder, RightAltWithAnotherKeySendsOnlyThatKey) {
    send(key_packet(0x38, true, true));
    send(key_packet(0x1E, true));
    send(key_packet(0x1E, false));
    send(key_packet(0x38, false, true));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x1E, true), key(0x1E, false)));
    EXPECT_EQ(shared.counters.right_alt_toggles, 0u);
    EXPECT_FALSE(block().wanted);
}

TEST_F(RawDecoder, KeysOutsideTheKeyTableAreTrackedButNotSent) {
    ASSERT_FALSE(in_key_table(0x7E));
    send(key_packet(0x7E, true));
    send(key_packet(0x7E, true));
    EXPECT_THAT(inputs(), ::testing::IsEmpty());
    EXPECT_EQ(shared.counters.repeats_dropped, 1u);
}

TEST_F(RawDecoder, UnpluggedKeyboardReleasesItsKeysInOneBatch) {
    send(key_packet(0x11, true));
    send(key_packet(0x2A, true));
    send(key_packet(0x1E, true, false, keyboard2));
    take();
    state->on_device_removed(keyboard1, clock_now());
    const auto records = take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].seq + 1, records[1].seq);
    EXPECT_THAT(std::vector({std::get<engine_bridge::NativeInputRecord>(records[0].item).input,
                             std::get<engine_bridge::NativeInputRecord>(records[1].item).input}),
                ::testing::ElementsAre(key(0x11, false), key(0x2A, false)));
    state->on_device_removed(keyboard1, clock_now());
    EXPECT_THAT(take(), ::testing::IsEmpty());
}

TEST_F(RawDecoder, UnpluggedKeyboardHoldingRightAltReleasesOnlyWhatTheEngineSaw) {
    send(key_packet(0x1E, true));
    send(key_packet(0x38, true, true));  // alone: its release would toggle the capture
    take();
    state->on_device_removed(keyboard1, clock_now());
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x1E, false)));
    EXPECT_EQ(shared.counters.right_alt_toggles, 0u);
    EXPECT_FALSE(block().wanted);
}

TEST_F(RawDecoder, MouseIsCountedButNotForwardedWhileNotCaptured) {
    send(mouse_packet({.button_flags = 0x1, .dx = 3, .dy = 4}));
    send(key_packet(0x1E, true));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(key(0x1E, true)));
    EXPECT_EQ(shared.counters.mouse_packets, 1u);
    EXPECT_EQ(shared.counters.mouse_rim_foreground, 1u);
}

TEST_F(RawDecoder, InputOutsideTheForegroundIsDropped) {
    focus(other_window);
    send(key_packet(0x1E, true));
    send(mouse_packet({.dx = 1}));
    EXPECT_THAT(inputs(), ::testing::IsEmpty());
    EXPECT_EQ(shared.counters.foreground_drops, 2u);
}

TEST_F(RawDecoder, BatchesWithoutAnEngineAreCounted) {
    target.detach(session_id);
    send(key_packet(0x1E, true));
    queue->close();
    target.attach(session_id, queue);
    send(key_packet(0x1E, false));
    EXPECT_EQ(shared.counters.no_engine_drops, 2u);
}

class CapturedMouse : public WorkerFixture {
protected:
    void capture_in(engine_bridge::CaptureMode mode) {
        begin();
        capture({.clip = std::nullopt, .place = std::nullopt, .mode = mode});
        take();
    }
};

TEST_F(CapturedMouse, MotionButtonsAndWheelInOneBatch) {
    capture_in(engine_bridge::CaptureMode::state2);
    send(mouse_packet({.button_flags = 0x1 | 0x8 | RawMousePacket::wheel, .button_data = 120, .dx = 5, .dy = -2}));
    const auto records = take();
    ASSERT_EQ(records.size(), 3u);
    const auto& motion = std::get<engine_bridge::NativeMotionRecord>(records[0].item);
    EXPECT_EQ(motion.dx, 5);
    EXPECT_EQ(motion.dy, -2);
    EXPECT_EQ(motion.samples, 1u);
    EXPECT_EQ(motion.first, motion.last);
    EXPECT_FALSE(motion.sample);
    EXPECT_EQ(std::get<engine_bridge::NativeInputRecord>(records[1].item).input, button(0, true));
    EXPECT_EQ(std::get<engine_bridge::NativeInputRecord>(records[2].item).input,
              engine_bridge::NativeInput(engine_bridge::WheelInput{120}));
    EXPECT_EQ(shared.counters.suppressed_drops, 1u);  // right button released without a press
}

TEST_F(CapturedMouse, WheelTowardsTheUserAndHorizontalWheel) {
    capture_in(engine_bridge::CaptureMode::state2);
    send(mouse_packet({.button_flags = RawMousePacket::wheel, .button_data = -120}));
    send(mouse_packet({.button_flags = RawMousePacket::hwheel, .button_data = 120}));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(engine_bridge::NativeInput(engine_bridge::WheelInput{-120})));
}

TEST_F(CapturedMouse, AbsolutePacketCarriesOnlyTheCursorInState1) {
    capture_in(engine_bridge::CaptureMode::state1);
    desktop->set_cursor_position({300, 350});
    send(mouse_packet({.flags = RawMousePacket::move_absolute, .dx = 30000, .dy = 30000}));
    const auto records = take();
    ASSERT_EQ(records.size(), 1u);
    const auto& motion = std::get<engine_bridge::NativeMotionRecord>(records[0].item);
    EXPECT_EQ(motion.dx, 0);
    EXPECT_EQ(motion.dy, 0);
    ASSERT_TRUE(motion.sample);
    EXPECT_DOUBLE_EQ(motion.sample->x, 50.0);
    EXPECT_DOUBLE_EQ(motion.sample->y, 50.0);
}

TEST_F(CapturedMouse, AbsolutePacketGivesNothingInState2) {
    capture_in(engine_bridge::CaptureMode::state2);
    send(mouse_packet({.flags = RawMousePacket::move_absolute, .dx = 30000, .dy = 30000}));
    EXPECT_THAT(take(), ::testing::IsEmpty());
}

TEST_F(CapturedMouse, CursorReadFailuresAreCounted) {
    capture_in(engine_bridge::CaptureMode::state1);
    desktop->fail_cursor_reads(true);
    send(mouse_packet({.dx = 1}));
    const auto records = take();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(std::get<engine_bridge::NativeMotionRecord>(records[0].item).sample);
    EXPECT_EQ(shared.counters.cursor_read_failures, 1u);
}

TEST_F(CapturedMouse, UnpluggedMouseReleasesItsButtons) {
    capture_in(engine_bridge::CaptureMode::state2);
    send(mouse_packet({.button_flags = 0x1 | 0x4}));
    take();
    state->on_device_removed(mouse1, clock_now());
    EXPECT_THAT(inputs(), ::testing::ElementsAre(button(0, false), button(2, false)));
}

TEST_F(CapturedMouse, ButtonHeldAtCaptureIsIgnoredUntilPressedAgain) {
    desktop->set_held_buttons({true, false, false, false, false});
    capture_in(engine_bridge::CaptureMode::state2);
    send(mouse_packet({.button_flags = 0x2}));
    send(mouse_packet({.button_flags = 0x1}));
    EXPECT_THAT(inputs(), ::testing::ElementsAre(button(0, true)));
}

}  // namespace
}  // namespace vokta::native_input::testing
