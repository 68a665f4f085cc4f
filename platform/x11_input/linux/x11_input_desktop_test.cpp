// The X input desktop on a private X server. The exclusive mouse: clicks injected through XTest
// reach the capture as raw events and no window, until the capture lets go of the mouse by any of
// its ways out. The foreground: moved by another client the way a user, an application or a
// window manager moves it.
#include "platform/x11_input/x11_input_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Another program holding the pointer (a button down in it) makes the grab fail; it is taken as
// soon as that one lets go, though no event says so.
TEST_F(ExclusiveMouse, TakenOnceAnotherClientsGrabIsOver) {
    Display* other = XOpenDisplay(xvfb->name().c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    ASSERT_TRUE(desktop->register_input(RawInputUsage::mouse, true, capture_window));
    XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(clicks_reach_no_window());
    XCloseDisplay(other);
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

class IgnoredInput final : public RawInputSink {
public:
    void post(RawInputMessage /*message*/) override {}
};

class X11Foreground : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = vokta::testing::display::XvfbDisplay::start();
        ASSERT_TRUE(started) << started.error().text;
        xvfb_.emplace(std::move(*started));
        user_ = XOpenDisplay(xvfb_->name().c_str());
        ASSERT_NE(user_, nullptr);
        root_ = DefaultRootWindow(user_);
        first_ = window(root_);
        second_ = window(root_);
        inner_ = window(first_);
        auto opened = open_x11_input_desktop(sink_, xvfb_->name());
        ASSERT_TRUE(opened) << opened.error().text;
        desktop_ = std::move(*opened);
    }

    void TearDown() override {
        desktop_.reset();
        if (user_ != nullptr) XCloseDisplay(user_);
    }

    Window window(Window parent) {
        const Window made = XCreateSimpleWindow(user_, parent, 10, 10, 50, 50, 0, 0, 0);
        XMapWindow(user_, made);
        XSync(user_, False);
        return made;
    }

    void focus(Window window) {
        XSetInputFocus(user_, window, RevertToParent, CurrentTime);
        XSync(user_, False);
    }

    // What a window manager does when it activates a window; None takes the property away.
    void set_active(Window window) {
        const Atom active = XInternAtom(user_, "_NET_ACTIVE_WINDOW", False);
        if (window == None) {
            XDeleteProperty(user_, root_, active);
        } else {
            XChangeProperty(user_, root_, active, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&window), 1);
        }
        XSync(user_, False);
    }

    bool foreground_becomes(Window expected) {
        return eventually([&] { return desktop_->foreground_window() == expected; }, 5s);
    }

    std::optional<vokta::testing::display::XvfbDisplay> xvfb_;
    Display* user_ = nullptr;
    Window root_ = 0;
    Window first_ = 0;
    Window second_ = 0;
    Window inner_ = 0;  // inside first_
    IgnoredInput sink_;
    std::shared_ptr<InputDesktop> desktop_;
};

// Each step changes what holds the foreground; none may leave the desktop answering the old one.
TEST_F(X11Foreground, FollowsEveryChangeOfTheFocusAndTheActiveWindow) {
    Window later = 0;
    Window later_too = 0;
    Window doomed = 0;
    struct Step {
        std::string what;
        std::function<void()> act;
        std::function<Window()> expected;
    };
    const std::vector<Step> steps = {
        {"a top level takes the focus", [&] { focus(first_); }, [&] { return first_; }},
        {"the other top level takes it", [&] { focus(second_); }, [&] { return second_; }},
        {"a window inside the first takes it", [&] { focus(inner_); }, [&] { return first_; }},
        {"two top levels made after the desktop opened, one taking it",
         [&] {
             later = window(root_);
             later_too = window(root_);
             focus(later);
         },
         [&] { return later; }},
        {"the focus goes from one to the other", [&] { focus(later_too); }, [&] { return later_too; }},
        {"the root takes it", [&] { focus(root_); }, [] { return Window{0}; }},
        {"back to a top level", [&] { focus(second_); }, [&] { return second_; }},
        {"the focus follows the pointer", [&] { focus(PointerRoot); }, [] { return Window{0}; }},
        {"another new top level takes it",
         [&] {
             doomed = window(root_);
             focus(doomed);
         },
         [&] { return doomed; }},
        {"and goes away, the focus falling back to the root",
         [&] {
             XDestroyWindow(user_, doomed);
             XSync(user_, False);
         },
         [] { return Window{0}; }},
        {"nobody has the focus", [&] { focus(None); }, [] { return Window{0}; }},
        {"a window manager activates a window",
         [&] {
             focus(first_);
             set_active(second_);
         },
         [&] { return second_; }},
        {"and another", [&] { set_active(later); }, [&] { return later; }},
        {"the window manager goes", [&] { set_active(None); }, [&] { return first_; }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(foreground_becomes(step.expected()))
            << step.what << ": the desktop still says " << desktop_->foreground_window();
    }
}

}  // namespace
}  // namespace vokta::platform::x11_input
