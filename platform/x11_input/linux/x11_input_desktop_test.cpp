// The exclusive mouse on a private X server: clicks injected through XTest reach the capture as
// raw events and no window, until the capture lets go of the mouse by any of its ways out.
#include "platform/x11_input/x11_input_desktop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "testing/case_names.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"
#include "testing/x_injector/x_injector.hpp"

namespace vokta::platform::x11_input {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::x_injector::XInjector;

constexpr unsigned left_button = 1;
constexpr std::uint16_t left_down = 0x1;
constexpr auto deadline = 10s;

// What the capture is handed: it counts left-button presses.
class PressSink final : public RawInputSink {
public:
    void post(RawInputMessage message) override {
        const auto* mouse = std::get_if<RawMousePacket>(&message.body);
        if (mouse == nullptr || (mouse->button_flags & left_down) == 0) {
            return;
        }
        {
            const std::scoped_lock lock(mutex_);
            ++presses_;
        }
        arrived_.notify_all();
    }

    bool wait_presses(int count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, deadline, [&] { return presses_ >= count; });
    }

    int presses() {
        const std::scoped_lock lock(mutex_);
        return presses_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    int presses_ = 0;
};

// The ways out below act on the fixture from outside, so its parts are public.
class ExclusiveMouse : public ::testing::Test {
public:
    void SetUp() override {
        auto started = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        xvfb.emplace(std::move(*started));
        tester = XInjector::open(xvfb->name());
        ASSERT_TRUE(tester);
        // The capture's window, focused, and the window the pointer is over.
        capture_window = tester->create_window(0, 0, 200, 200);
        below = tester->create_window(300, 300, 200, 200);
        tester->count_presses(capture_window);
        tester->count_presses(below);
        tester->focus(capture_window);
        tester->move_to(400, 400);
        auto opened = open_x11_input_desktop(sink, xvfb->name());
        ASSERT_TRUE(opened) << opened.error().text;
        desktop = std::move(*opened);
    }

    void TearDown() override { desktop.reset(); }

    // A click that the capture saw; whether a window got it too is the caller's question.
    void click_seen_by_capture() {
        const int before = sink.presses();
        tester->click(left_button);
        ASSERT_TRUE(sink.wait_presses(before + 1));
    }

    // Clicks until one reaches the window below.
    bool clicks_reach_the_window_below() {
        const int before = tester->presses(below);
        return eventually([&] {
            tester->click(left_button);
            return tester->presses(below) > before;
        });
    }

    // Clicks until one that the capture saw reached no window.
    bool clicks_reach_no_window() {
        return eventually([&] {
            const int before = tester->presses(below);
            const int seen = sink.presses();
            tester->click(left_button);
            return sink.wait_presses(seen + 1) && tester->presses(below) == before;
        });
    }

    PressSink sink;
    std::optional<vokta::testing::display::XvfbDisplay> xvfb;
    std::unique_ptr<XInjector> tester;
    WindowId capture_window = 0;
    WindowId below = 0;
    std::shared_ptr<InputDesktop> desktop;
};

TEST_F(ExclusiveMouse, OnlyTheExclusiveFormKeepsClicksFromWindows) {
    ASSERT_TRUE(desktop->register_input(RawInputUsage::mouse, false, capture_window));
    click_seen_by_capture();
    EXPECT_EQ(tester->presses(below), 1);

    ASSERT_TRUE(desktop->register_input(RawInputUsage::mouse, true, capture_window));
    click_seen_by_capture();
    EXPECT_EQ(tester->presses(below), 1);
    EXPECT_EQ(tester->presses(capture_window), 0);
}

TEST_F(ExclusiveMouse, HeldOnlyWhileItsWindowIsInTheForeground) {
    tester->focus(below);
    ASSERT_TRUE(desktop->register_input(RawInputUsage::mouse, true, capture_window));
    click_seen_by_capture();
    EXPECT_EQ(tester->presses(below), 1);

    tester->focus(capture_window);
    EXPECT_TRUE(clicks_reach_no_window());
    tester->focus(below);
    EXPECT_TRUE(clicks_reach_the_window_below());
}

struct WayOut {
    const char* name;
    std::function<void(ExclusiveMouse&)> leave;
    friend void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }
};

class ExclusiveMouseWayOut : public ExclusiveMouse, public ::testing::WithParamInterface<WayOut> {};

TEST_P(ExclusiveMouseWayOut, GivesClicksBackToWindows) {
    ASSERT_TRUE(desktop->register_input(RawInputUsage::mouse, true, capture_window));
    click_seen_by_capture();
    ASSERT_EQ(tester->presses(below), 0);
    GetParam().leave(*this);
    EXPECT_TRUE(clicks_reach_the_window_below());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ExclusiveMouseWayOut,
    ::testing::Values(
        WayOut{"unregistered", [](ExclusiveMouse& test) { test.desktop->unregister_input(RawInputUsage::mouse); }},
        WayOut{"registered_again_shared",
               [](ExclusiveMouse& test) {
                   ASSERT_TRUE(test.desktop->register_input(RawInputUsage::mouse, false, test.capture_window));
               }},
        WayOut{"window_lost_the_foreground", [](ExclusiveMouse& test) { test.tester->focus(test.below); }},
        WayOut{"window_destroyed", [](ExclusiveMouse& test) { test.tester->destroy_window(test.capture_window); }},
        WayOut{"desktop_closed", [](ExclusiveMouse& test) { test.desktop.reset(); }}),
    case_names::by_name);

}  // namespace
}  // namespace vokta::platform::x11_input
