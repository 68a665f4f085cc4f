#include <gtest/gtest.h>

#include <functional>

#include "common/log/testing.hpp"
#include "desktop/input/native_input/recording_overlays.hpp"
#include "desktop/input/native_input/worker_fixture.hpp"

namespace vokta::native_input::testing {
namespace {

using engine_bridge::CaptureMode;
using platform::ScreenRect;

constexpr ScreenRect mapping_area{100, 200, 500, 500};
constexpr std::uint64_t mapping_context = 41;

engine_bridge::NativeCaptureSpec in_mode(CaptureMode mode) {
    engine_bridge::NativeCaptureSpec spec;
    spec.mode = mode;
    return spec;
}

class OverlaySync : public WorkerFixture {
protected:
    OverlaySync() { state.emplace(shared, desktop, 1, stop, &overlays); }
    // The state uses the overlays up to its end.
    ~OverlaySync() override { state.reset(); }

    void want() {
        {
            const std::scoped_lock lock(shared.spec_mutex);
            shared.spec.wanted = true;
        }
        state->apply_capture();
    }

    // What the status reports: the owners held by the current generation.
    [[nodiscard]] bool overlay_shown() const { return shared.overlay_shown_owner.load() == 1; }
    [[nodiscard]] bool input_attached() const { return shared.input_attached_owner.load() == 1; }

    RecordingOverlays overlays{mapping_context};
};

TEST_F(OverlaySync, ForegroundCaptureShowsTheOverlayAndAttaches) {
    struct Case {
        const char* label;
        engine_bridge::NativeCaptureSpec spec;
        bool overlay_preference;
        bool accept_coalesced;
        std::optional<ScreenRect> overlay;
        bool cursor_hidden;
        bool attached;
    };
    const std::vector<Case> cases = {
        {"state1 over the whole client", in_mode(CaptureMode::state1), true, false, mapping_area, false, true},
        {"state1 over the frame",
         {.clip = engine_bridge::ClipRect{0, 0, 100, 50}, .place = std::nullopt, .mode = CaptureMode::state1},
         true,
         false,
         ScreenRect{100, 200, 200, 250},
         false,
         true},
        {"state2 hides the cursor", in_mode(CaptureMode::state2), true, false, mapping_area, true, true},
        {"overlay preference off", in_mode(CaptureMode::state2), false, false, std::nullopt, false, true},
        {"accept-coalesced on", in_mode(CaptureMode::state2), true, true, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        state.reset();
        shared.capture_overlay = c.overlay_preference;
        shared.accept_coalesced = c.accept_coalesced;
        state.emplace(shared, desktop, 1, stop, &overlays);
        capture(c.spec);
        ASSERT_TRUE(state->captured()) << c.label;
        EXPECT_EQ(overlays.only_overlay(), c.overlay) << c.label;
        EXPECT_EQ(overlays.overlay_count(), c.overlay ? 1u : 0u) << c.label;
        EXPECT_EQ(overlays.cursor_hidden(), c.cursor_hidden) << c.label;
        EXPECT_EQ(overlays.joined(), c.attached ? std::optional(mapping_context) : std::nullopt) << c.label;
        EXPECT_EQ(overlay_shown(), c.overlay.has_value()) << c.label;
        EXPECT_EQ(input_attached(), c.attached) << c.label;
    }
}

TEST_F(OverlaySync, EndingAConditionTakesTheMeasuresAway) {
    struct Case {
        const char* label;
        std::function<void()> end;
        bool captured_after;
        bool attached_after;
    };
    const std::vector<Case> cases = {
        {"engine withdraws the request",
         [this] {
             {
                 const std::scoped_lock lock(shared.spec_mutex);
                 shared.spec.wanted = false;
             }
             state->on_wake();
         },
         false, false},
        {"foreground lost", [this] { focus(other_window); }, false, false},
        {"accept-coalesced switched on",
         [this] {
             shared.accept_coalesced = true;
             state->on_wake();
         },
         true, false},
        {"overlay preference switched off",
         [this] {
             shared.capture_overlay = false;
             state->on_wake();
         },
         true, true},
    };
    for (const auto& c : cases) {
        state.reset();
        shared.capture_overlay = true;
        shared.accept_coalesced = false;
        desktop->set_foreground(mapping_window);
        state.emplace(shared, desktop, 1, stop, &overlays);
        capture(in_mode(CaptureMode::state2));
        ASSERT_TRUE(overlays.only_overlay()) << c.label;
        c.end();
        EXPECT_EQ(state->captured(), c.captured_after) << c.label;
        EXPECT_EQ(overlays.overlay_count(), 0u) << c.label;
        EXPECT_FALSE(overlay_shown()) << c.label;
        EXPECT_EQ(overlays.joined().has_value(), c.attached_after) << c.label;
        EXPECT_EQ(input_attached(), c.attached_after) << c.label;
    }
}

TEST_F(OverlaySync, TimerTickMovesTheOverlayWithTheMappingWindow) {
    capture(in_mode(CaptureMode::state1));
    desktop->add_window(mapping_window, {{{150, 220}, 400, 300}, 96});
    state->on_timer();
    EXPECT_EQ(overlays.only_overlay(), (ScreenRect{150, 220, 550, 520}));
}

TEST_F(OverlaySync, WorkerEndCleansUpWhatItHolds) {
    struct Case {
        const char* label;
        bool exit_cleanup;  // otherwise the state is only dropped
    };
    for (const auto& c : {Case{"exit cleanup", true}, Case{"state dropped", false}}) {
        state.reset();
        state.emplace(shared, desktop, 1, stop, &overlays);
        capture(in_mode(CaptureMode::state2));
        ASSERT_TRUE(overlay_shown() && input_attached()) << c.label;
        if (c.exit_cleanup) {
            state->exit_cleanup();
        } else {
            state.reset();
        }
        EXPECT_EQ(overlays.overlay_count(), 0u) << c.label;
        EXPECT_FALSE(overlays.joined()) << c.label;
        EXPECT_EQ(shared.overlay_shown_owner.load(), 0u) << c.label;
        EXPECT_EQ(shared.input_attached_owner.load(), 0u) << c.label;
    }
}

TEST_F(OverlaySync, OwnersOfANewerWorkerSurviveTheOldOnesCleanup) {
    capture(in_mode(CaptureMode::state2));
    shared.current_generation = 2;
    shared.overlay_shown_owner = 2;
    shared.input_attached_owner = 2;
    state->exit_cleanup();
    EXPECT_EQ(shared.overlay_shown_owner.load(), 2u);
    EXPECT_EQ(shared.input_attached_owner.load(), 2u);
}

TEST_F(OverlaySync, FailedCreationIsTheLastErrorAndKeepsTheCapture) {
    log::testing::CapturedLog log;
    overlays.fail_create(true);
    capture(in_mode(CaptureMode::state1));
    EXPECT_TRUE(state->captured());
    EXPECT_EQ(block().last_error, "capture_overlay_create_failed: no room");
    EXPECT_TRUE(log.find("native input capture overlay failed: capture_overlay_create_failed: no room"));
    EXPECT_FALSE(overlay_shown());
    EXPECT_TRUE(input_attached());
}

}  // namespace
}  // namespace vokta::native_input::testing
