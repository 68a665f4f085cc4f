#include "testing/x_injector/x_injector.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vokta::testing::x_injector {

namespace {
Display* as_display(void* display) { return static_cast<Display*>(display); }
}  // namespace

std::unique_ptr<XInjector> XInjector::open(const std::string& display) {
    Display* opened = XOpenDisplay(display.c_str());
    if (opened == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<XInjector>(new XInjector(opened));
}

XInjector::~XInjector() { XCloseDisplay(as_display(display_)); }

platform::WindowId XInjector::create_window(int x, int y, unsigned width, unsigned height) {
    Display* d = as_display(display_);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0, 0);
    XMapWindow(d, window);
    XSync(d, False);
    return window;
}

void XInjector::focus(platform::WindowId window) {
    XSetInputFocus(as_display(display_), static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(as_display(display_), False);
}

void XInjector::tap(unsigned keycode) {
    XTestFakeKeyEvent(as_display(display_), keycode, True, 0);
    XTestFakeKeyEvent(as_display(display_), keycode, False, 0);
    XSync(as_display(display_), False);
}

void XInjector::click(unsigned button) {
    XTestFakeButtonEvent(as_display(display_), button, True, 0);
    XTestFakeButtonEvent(as_display(display_), button, False, 0);
    XSync(as_display(display_), False);
}

void XInjector::move_by(int dx, int dy) {
    XTestFakeRelativeMotionEvent(as_display(display_), dx, dy, 0);
    XSync(as_display(display_), False);
}

void XInjector::move_to(int x, int y) {
    Display* d = as_display(display_);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XSync(d, False);
}

platform::ScreenPoint XInjector::pointer() {
    Display* d = as_display(display_);
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
}

}  // namespace vokta::testing::x_injector
