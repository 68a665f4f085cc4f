// The X input desktop's foreground against a private X server, moved by another client the way a
// user, an application or a window manager moves it.
#include "platform/x11_input/x11_input_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testing/display/xvfb.hpp"
#include "testing/eventually.hpp"

namespace vokta::platform::x11_input {
namespace {

using namespace std::chrono_literals;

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
        return vokta::testing::eventually([&] { return desktop_->foreground_window() == expected; }, 5s);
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
        {"a window manager activates a window", [&] {
             focus(first_);
             set_active(second_);
         },
         [&] { return second_; }},
        {"and another", [&] { set_active(later); }, [&] { return later; }},
        {"the window manager goes", [&] { set_active(None); }, [&] { return first_; }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(foreground_becomes(step.expected())) << step.what << ": the desktop still says "
                                                         << desktop_->foreground_window();
    }
}

}  // namespace
}  // namespace vokta::platform::x11_input
