#include "desktop/input/mapping_window/capture_overlay.hpp"

#include <map>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "platform/x11_input/x11_overlay_windows.hpp"
#include "testing/case_names.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::mapping_window {
namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::WindowId;

constexpr WindowId mapping = 0x500;
constexpr ScreenRect clip{100, 100, 500, 400};

// The window system in memory: overlays by id, a stacking answer for window_at, and failure
// switches.
class FakeOverlayWindows final : public platform::OverlayWindows {
public:
    platform::Result<WindowId> create_overlay(WindowId, const ScreenRect& rect, bool) override {
        ++creations;
        if (fail_create) {
            return std::unexpected(platform::Error{0, "capture_overlay_create_failed: no room"});
        }
        const WindowId id = next++;
        overlays[id] = rect;
        return id;
    }
    platform::Result<void> destroy_overlay(WindowId overlay) override {
        if (fail_destroy) {
            return std::unexpected(platform::Error{0, "busy"});
        }
        overlays.erase(overlay);
        return {};
    }
    platform::Result<ScreenRect> overlay_rect(WindowId overlay) override { return overlays.at(overlay); }
    platform::Result<void> move_overlay(WindowId overlay, const ScreenRect& rect) override {
        overlays[overlay] = rect;
        return {};
    }
    platform::Result<void> restack_overlay(WindowId, bool topmost) override {
        restacks.push_back(topmost);
        covered_by = 0;
        return {};
    }
    platform::Result<void> set_overlay_cursor(WindowId, bool hidden) override {
        cursor_hidden = hidden;
        return {};
    }
    bool is_topmost(WindowId window) override { return window == mapping && mapping_topmost; }
    platform::Result<ScreenPoint> cursor_position() override { return cursor; }
    WindowId window_at(ScreenPoint) override { return covered_by != 0 ? covered_by : overlays.begin()->first; }
    std::uint64_t input_context(WindowId window) override { return window == mapping ? context : 0; }
    platform::Result<void> attach_input(std::uint64_t) override {
        ++attaches;
        if (fail_attach) {
            return std::unexpected(platform::Error{0, "denied"});
        }
        return {};
    }
    platform::Result<void> detach_input(std::uint64_t) override { return {}; }

    std::map<WindowId, ScreenRect> overlays;
    WindowId next = 0x900;
    int creations = 0;
    int attaches = 0;
    std::vector<bool> restacks;
    bool cursor_hidden = false;
    bool mapping_topmost = false;
    ScreenPoint cursor{300, 250};
    WindowId covered_by = 0;
    std::uint64_t context = 77;
    bool fail_create = false;
    bool fail_destroy = false;
    bool fail_attach = false;
};

OverlayConditions captured_in_front() {
    OverlayConditions c;
    c.current = true;
    c.captured = true;
    c.foreground = true;
    c.clip = clip;
    c.hide_cursor = true;
    c.mapping_window = mapping;
    return c;
}

class Overlay : public ::testing::Test {
protected:
    std::atomic<std::uint64_t> shown{0};
    std::atomic<std::uint64_t> attached{0};
    std::atomic<std::uint64_t> misses{0};
    FakeOverlayWindows windows;
    CaptureOverlay overlay{windows, {shown, attached, misses}, 5};
};

struct ConditionCase {
    const char* name;
    OverlayConditions conditions;
    bool overlay_shown;
    bool input_attached;
    friend void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }
};

class OverlayConditionsCase : public Overlay, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(OverlayConditionsCase, FollowsTheCapture) {
    overlay.sync(captured_in_front());
    overlay.sync(GetParam().conditions);
    EXPECT_EQ(overlay.overlay().has_value(), GetParam().overlay_shown);
    EXPECT_EQ(shown.load() == 5, GetParam().overlay_shown);
    EXPECT_EQ(overlay.attached(), GetParam().input_attached);
}

OverlayConditions with(void (*change)(OverlayConditions&)) {
    auto c = captured_in_front();
    change(c);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, OverlayConditionsCase,
    ::testing::Values(ConditionCase{"captured", captured_in_front(), true, true},
                      ConditionCase{"preference_off", with([](auto& c) { c.overlay_preference = false; }), false, true},
                      ConditionCase{"accept_coalesced", with([](auto& c) { c.accept_coalesced = true; }), false, false},
                      ConditionCase{"background", with([](auto& c) { c.foreground = false; }), false, false},
                      ConditionCase{"stale_worker", with([](auto& c) { c.current = false; }), false, false},
                      ConditionCase{"no_clip", with([](auto& c) { c.clip.reset(); }), false, true}),
    case_names::by_name);

TEST_F(Overlay, CountsEveryMissButReportsItOncePerOverlay) {
    log::testing::CapturedLog log;
    overlay.sync(captured_in_front());
    for (int i = 0; i < 3; ++i) {
        windows.covered_by = 0x777;  // something stacks itself above again
        overlay.sync(captured_in_front());
    }
    EXPECT_EQ(misses.load(), 3u);
    EXPECT_EQ(overlay.state(), OverlayState::miss);
    EXPECT_EQ(log.find_all("native input capture overlay miss: another window under the cursor").size(), 1u);
    EXPECT_EQ(windows.restacks.size(), 3u);
    EXPECT_TRUE(windows.cursor_hidden);
}

TEST_F(Overlay, FollowsTheMappingWindowIntoAndOutOfTheTopLayer) {
    overlay.sync(captured_in_front());
    windows.mapping_topmost = true;
    overlay.sync(captured_in_front());
    EXPECT_TRUE(overlay.overlay_topmost());
    windows.mapping_topmost = false;
    overlay.sync(captured_in_front());
    EXPECT_FALSE(overlay.overlay_topmost());
    EXPECT_EQ(windows.restacks, (std::vector<bool>{true, false}));
}

TEST_F(Overlay, MovesWithTheConfinement) {
    overlay.sync(captured_in_front());
    auto moved = captured_in_front();
    moved.clip = ScreenRect{150, 100, 550, 400};
    overlay.sync(moved);
    EXPECT_EQ(windows.overlays.at(*overlay.overlay()), *moved.clip);
}

TEST_F(Overlay, FailedCreationIsNotRetriedUntilTheCaptureEnds) {
    windows.fail_create = true;
    overlay.sync(captured_in_front());
    overlay.sync(captured_in_front());
    EXPECT_EQ(windows.creations, 1);
    EXPECT_EQ(overlay.last_error(), "capture_overlay_create_failed: no room");
    auto released = captured_in_front();
    released.captured = false;
    overlay.sync(released);
    windows.fail_create = false;
    overlay.sync(captured_in_front());
    EXPECT_EQ(windows.creations, 2);
    EXPECT_TRUE(overlay.overlay());
}

TEST_F(Overlay, FailedAttachIsNotRepeatedForTheSameContext) {
    windows.fail_attach = true;
    overlay.sync(captured_in_front());
    overlay.sync(captured_in_front());
    EXPECT_EQ(windows.attaches, 1);
    windows.context = 78;  // the mapping window moved to another input context
    overlay.sync(captured_in_front());
    EXPECT_EQ(windows.attaches, 2);
}

TEST_F(Overlay, FailedDestroyKeepsTheOverlay) {
    overlay.sync(captured_in_front());
    windows.fail_destroy = true;
    overlay.hide_overlay();
    EXPECT_TRUE(overlay.overlay());
    EXPECT_EQ(shown.load(), 5u);
    windows.fail_destroy = false;
    overlay.hide_overlay();
    EXPECT_FALSE(overlay.overlay());
    EXPECT_EQ(shown.load(), 0u);
}

TEST(OverlayOnX, CoversTheConfinementAndComesBackOnTop) {
    auto display = vokta::testing::display::XvfbDisplay::start();
    ASSERT_TRUE(display) << display.error().text;
    auto tester = testing::x_injector::XInjector::open(display->name());
    ASSERT_TRUE(tester);
    const WindowId owner = tester->create_window(100, 100, 400, 300);
    auto windows = platform::x11_input::open_x11_overlay_windows(display->name());
    ASSERT_TRUE(windows) << windows.error().text;
    std::atomic<std::uint64_t> shown{0};
    std::atomic<std::uint64_t> attached{0};
    std::atomic<std::uint64_t> misses{0};
    CaptureOverlay overlay(**windows, {shown, attached, misses}, 1);
    tester->move_to(300, 250);
    auto conditions = captured_in_front();
    conditions.mapping_window = owner;
    overlay.sync(conditions);
    ASSERT_TRUE(overlay.overlay());
    EXPECT_EQ((*windows)->window_at({300, 250}), *overlay.overlay());
    EXPECT_EQ((*windows)->overlay_rect(*overlay.overlay()), clip);

    (void)tester->create_window(250, 200, 100, 100);  // a newcomer between cursor and overlay
    overlay.sync(conditions);
    EXPECT_EQ(misses.load(), 1u);
    EXPECT_EQ((*windows)->window_at({300, 250}), *overlay.overlay());

    conditions.captured = false;
    overlay.sync(conditions);
    EXPECT_FALSE(overlay.overlay());
    EXPECT_EQ(shown.load(), 0u);
}

}  // namespace
}  // namespace vokta::mapping_window
