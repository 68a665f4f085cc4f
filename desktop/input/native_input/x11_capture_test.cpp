// Native input on a private X server, with input injected through XTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

#include "desktop/input/native_input/native_input.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"
#include "platform/x11_input/x11_overlay_windows.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::native_input::testing {
namespace {

namespace engine_bridge = runtime_engine::engine_bridge;
using vokta::testing::eventually;
using vokta::testing::x_injector::XInjector;

// X keycodes of the evdev keymap.
constexpr unsigned key_a = 38;
constexpr unsigned key_enter = 36;
constexpr unsigned key_kp_enter = 104;
constexpr unsigned key_up = 111;
constexpr unsigned key_left = 113;
constexpr unsigned key_right_alt = 108;

class X11Capture : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        xvfb.emplace(std::move(*started));
        tester = XInjector::open(xvfb->name());
        ASSERT_TRUE(tester);
        mapping = tester->create_window(100, 200, 400, 300);
        other = tester->create_window(700, 200, 200, 200);
        tester->focus(mapping);
        tester->move_to(300, 350);
        native.emplace(
            target,
            [this](platform::RawInputSink& sink) {
                return platform::x11_input::open_x11_input_desktop(sink, xvfb->name());
            },
            [this] { return std::optional<platform::WindowId>(mapping); }, start_limit,
            [this] { return platform::x11_input::open_x11_overlay_windows(xvfb->name()); });
    }

    void TearDown() override {
        native.reset();
        queue->close();
    }

    // Everything the engine got so far, motion merged.
    std::vector<engine_bridge::EngineInputRecord> collect(std::size_t at_least) {
        std::vector<engine_bridge::EngineInputRecord> chunk;
        eventually([&] {
            queue->drain(chunk);
            records.insert(records.end(), chunk.begin(), chunk.end());
            return records.size() >= at_least;
        });
        return records;
    }

    std::vector<engine_bridge::NativeInput> inputs(std::size_t at_least) {
        std::vector<engine_bridge::NativeInput> out;
        eventually([&] {
            out.clear();
            for (const auto& record : collect(0)) {
                if (const auto* in = std::get_if<engine_bridge::NativeInputRecord>(&record.item)) {
                    out.push_back(in->input);
                }
            }
            return out.size() >= at_least;
        });
        return out;
    }

    void start_and_capture() {
        ASSERT_TRUE(native->start());
        target.attach(session_id, queue);
        native->set_capture_spec(session_id, {});
        ASSERT_TRUE(eventually([&] { return native->status().foreground; }));
        tester->tap(key_right_alt);
        ASSERT_TRUE(eventually([&] { return native->status().captured; }));
    }

    static constexpr std::uint64_t session_id = 3;
    std::optional<vokta::testing::display::XvfbDisplay> xvfb;
    std::unique_ptr<XInjector> tester;
    platform::WindowId mapping = 0;
    platform::WindowId other = 0;
    runtime_engine::engine_bridge::NativeTarget target;
    std::shared_ptr<engine_bridge::EngineInputQueue> queue = std::make_shared<engine_bridge::EngineInputQueue>(
        precise_wait::Waker{});
    std::vector<engine_bridge::EngineInputRecord> records;
    std::optional<NativeInput> native;
};

TEST_F(X11Capture, KeysArriveAsScanCodes) {
    ASSERT_TRUE(native->start());
    target.attach(session_id, queue);
    ASSERT_TRUE(eventually([&] { return native->status().foreground; }));
    for (const auto keycode : {key_a, key_enter, key_kp_enter, key_up, key_left, key_right_alt}) {
        tester->tap(keycode);
    }
    tester->tap(key_a);
    const auto got = inputs(12);
    EXPECT_THAT(got, ::testing::ElementsAre(engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0x1E}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0x1E}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0x1C}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0x1C}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0xE01C}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0xE01C}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0xE048}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0xE048}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0xE04B}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0xE04B}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{true, 0x1E}),
                                            engine_bridge::NativeInput(engine_bridge::KeyInput{false, 0x1E})));
    // Right Alt alone asked for the capture, which needs an engine spec first.
    EXPECT_TRUE(native->status().wanted);
}

TEST_F(X11Capture, ButtonsWheelAndMotionWhileCaptured) {
    start_and_capture();
    tester->click(1);
    tester->click(3);
    tester->click(4);
    tester->click(5);
    tester->move_by(10, 5);
    const auto got = inputs(6);
    EXPECT_THAT(got, ::testing::ElementsAre(engine_bridge::NativeInput(engine_bridge::ButtonInput{0, true}),
                                            engine_bridge::NativeInput(engine_bridge::ButtonInput{0, false}),
                                            engine_bridge::NativeInput(engine_bridge::ButtonInput{2, true}),
                                            engine_bridge::NativeInput(engine_bridge::ButtonInput{2, false}),
                                            engine_bridge::NativeInput(engine_bridge::WheelInput{120}),
                                            engine_bridge::NativeInput(engine_bridge::WheelInput{-120})));
    ASSERT_TRUE(eventually([&] {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        for (const auto& record : collect(0)) {
            if (const auto* motion = std::get_if<engine_bridge::NativeMotionRecord>(&record.item)) {
                dx += motion->dx;
                dy += motion->dy;
            }
        }
        return dx == 10 && dy == 5;
    }));
}

TEST_F(X11Capture, CaptureConfinesAndForcedReleaseFrees) {
    start_and_capture();
    tester->move_by(-5000, 0);
    EXPECT_THAT(tester->pointer().x, ::testing::AllOf(::testing::Ge(100), ::testing::Le(500)));
    tester->move_by(0, 5000);
    EXPECT_THAT(tester->pointer().y, ::testing::AllOf(::testing::Ge(200), ::testing::Le(500)));
    native->force_release("window-destroyed");
    tester->move_by(-5000, 0);
    EXPECT_LT(tester->pointer().x, 100);
}

TEST_F(X11Capture, OverlayCoversTheConfinementWhileCaptured) {
    auto look = platform::x11_input::open_x11_overlay_windows(xvfb->name());
    ASSERT_TRUE(look) << look.error().text;
    const auto under = [&](platform::ScreenPoint at) { return (*look)->window_at(at); };
    EXPECT_EQ(under({300, 350}), mapping);
    start_and_capture();
    ASSERT_TRUE(eventually([&] { return native->status().overlay_shown; }));
    for (const platform::ScreenPoint at : {platform::ScreenPoint{101, 201}, {300, 350}, {498, 498}}) {
        const auto hit = under(at);
        EXPECT_NE(hit, mapping) << at.x << "," << at.y;
        EXPECT_NE(hit, 0u) << at.x << "," << at.y;
    }
    EXPECT_NE(under({300, 350}), under({800, 300}));
    native->force_release("window-destroyed");
    EXPECT_TRUE(eventually([&] { return under({300, 350}) == mapping; }));
}

TEST_F(X11Capture, StateTwoKeepsClicksFromTheMappingWindowUntilReleased) {
    tester->count_presses(mapping);
    ASSERT_TRUE(native->start());
    target.attach(session_id, queue);
    native->set_capture_spec(session_id,
                             {.clip = std::nullopt, .place = std::nullopt, .mode = engine_bridge::CaptureMode::state2});
    ASSERT_TRUE(eventually([&] { return native->status().foreground; }));
    tester->tap(key_right_alt);
    ASSERT_TRUE(eventually([&] { return native->status().captured; }));
    tester->click(1);
    EXPECT_THAT(inputs(2), ::testing::ElementsAre(engine_bridge::NativeInput(engine_bridge::ButtonInput{0, true}),
                                                  engine_bridge::NativeInput(engine_bridge::ButtonInput{0, false})));
    EXPECT_EQ(tester->presses(mapping), 0);

    native->force_release("window-destroyed");
    EXPECT_TRUE(eventually([&] {
        tester->click(1);
        return tester->presses(mapping) > 0;
    }));
}

TEST_F(X11Capture, FocusChangeReleasesWithFocusLost) {
    start_and_capture();
    tester->focus(other);
    ASSERT_TRUE(eventually([&] { return !native->status().captured; }));
    const auto control = queue->pending_control();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->has(engine_bridge::ControlReason::focus_lost));
    EXPECT_EQ(control->scope, engine_bridge::ControlScope::all);
    EXPECT_FALSE(native->status().wanted);
    tester->move_by(-5000, 0);
    EXPECT_LT(tester->pointer().x, 100);
}

}  // namespace
}  // namespace vokta::native_input::testing
