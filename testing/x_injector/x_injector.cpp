#include "testing/x_injector/x_injector.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <cstring>

namespace vokta::testing::x_injector {

namespace {
Display* as_display(void* display) { return static_cast<Display*>(display); }

// Windows of the program under test come and go at any moment; a request on one that is gone
// fails that request only instead of ending the test process.
int ignore_error(Display*, XErrorEvent*) { return 0; }

std::string title_of(Display* d, Window window) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && type == utf8) {
        out.assign(reinterpret_cast<const char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(d, window, &name) != 0 && name != nullptr) {
            out = name;
            XFree(name);
        }
    }
    if (data != nullptr) XFree(data);
    return out;
}

// The keysym name for a printable character of the US layout, and whether it needs shift.
std::pair<std::string, bool> keysym_for(char c) {
    static constexpr std::string_view shifted_from = "~!@#$%^&*()_+{}|:\"<>?";
    static constexpr std::string_view shifted_to = "`1234567890-=[]\\;',./";
    if (std::isupper(static_cast<unsigned char>(c)) != 0) {
        return {std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))), true};
    }
    if (const auto at = shifted_from.find(c); at != std::string_view::npos) {
        return {std::string(1, shifted_to[at]), true};
    }
    return {std::string(1, c), false};
}

}  // namespace

std::unique_ptr<XInjector> XInjector::open(const std::string& display) {
    Display* opened = XOpenDisplay(display.c_str());
    if (opened == nullptr) {
        return nullptr;
    }
    XSetErrorHandler(ignore_error);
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

void XInjector::destroy_window(platform::WindowId window) {
    XDestroyWindow(as_display(display_), static_cast<Window>(window));
    XSync(as_display(display_), False);
}

void XInjector::count_presses(platform::WindowId window) {
    XSelectInput(as_display(display_), static_cast<Window>(window), ButtonPressMask);
    XSync(as_display(display_), False);
}

int XInjector::presses(platform::WindowId window) {
    Display* d = as_display(display_);
    XSync(d, False);
    while (XPending(d) > 0) {
        XEvent event{};
        XNextEvent(d, &event);
        if (event.type == ButtonPress) {
            ++presses_[event.xbutton.window];
        }
    }
    return presses_[window];
}

void XInjector::focus(platform::WindowId window) {
    XSetInputFocus(as_display(display_), static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(as_display(display_), False);
}

platform::WindowId XInjector::focused() {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(as_display(display_), &window, &revert);
    return window == PointerRoot ? 0 : window;
}

void XInjector::key_down(unsigned keycode) {
    XTestFakeKeyEvent(as_display(display_), keycode, True, 0);
    XSync(as_display(display_), False);
}

void XInjector::key_up(unsigned keycode) {
    XTestFakeKeyEvent(as_display(display_), keycode, False, 0);
    XSync(as_display(display_), False);
}

unsigned XInjector::keycode(const std::string& keysym) {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    return sym == NoSymbol ? 0 : XKeysymToKeycode(as_display(display_), sym);
}

void XInjector::type_text(const std::string& text) {
    const unsigned shift = keycode("Shift_L");
    for (const char c : text) {
        const auto [name, shifted] = keysym_for(c);
        std::string sym = name;
        // Characters whose keysym name is not the character itself.
        static const std::pair<char, const char*> named[] = {
            {'/', "slash"},       {'.', "period"},       {'-', "minus"},     {'_', "underscore"},  {' ', "space"},
            {',', "comma"},       {'=', "equal"},        {';', "semicolon"}, {'\'', "apostrophe"}, {'`', "grave"},
            {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"}};
        for (const auto& [ch, keysym] : named) {
            if (name.size() == 1 && name[0] == ch) sym = keysym;
        }
        const unsigned code = keycode(sym);
        if (code == 0) continue;
        if (shifted) XTestFakeKeyEvent(as_display(display_), shift, True, 0);
        XTestFakeKeyEvent(as_display(display_), code, True, 0);
        XTestFakeKeyEvent(as_display(display_), code, False, 0);
        if (shifted) XTestFakeKeyEvent(as_display(display_), shift, False, 0);
    }
    XSync(as_display(display_), False);
}

void XInjector::tap(unsigned keycode) {
    XTestFakeKeyEvent(as_display(display_), keycode, True, 0);
    XTestFakeKeyEvent(as_display(display_), keycode, False, 0);
    XSync(as_display(display_), False);
}

void XInjector::click(unsigned button) {
    press(button);
    release(button);
}

void XInjector::press(unsigned button) {
    XTestFakeButtonEvent(as_display(display_), button, True, 0);
    XSync(as_display(display_), False);
}

void XInjector::release(unsigned button) {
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

std::optional<XInjector::TopLevel> XInjector::describe(platform::WindowId window) {
    Display* d = as_display(display_);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, static_cast<Window>(window), &attributes) == 0) return std::nullopt;
    TopLevel out;
    out.window = window;
    out.title = title_of(d, static_cast<Window>(window));
    Window child = 0;
    XTranslateCoordinates(d, static_cast<Window>(window), DefaultRootWindow(d), 0, 0, &out.x, &out.y, &child);
    out.width = static_cast<unsigned>(attributes.width);
    out.height = static_cast<unsigned>(attributes.height);
    out.viewable = attributes.map_state == IsViewable;
    return out;
}

std::vector<XInjector::TopLevel> XInjector::top_levels(const std::optional<std::string>& title) {
    Display* d = as_display(display_);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<TopLevel> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return out;
    for (unsigned i = 0; i < count; ++i) {
        std::optional<TopLevel> window = describe(children[i]);
        if (!window || window->title.empty()) continue;
        if (title && window->title != *title) continue;
        out.push_back(std::move(*window));
    }
    if (children != nullptr) XFree(children);
    return out;
}

void XInjector::request_close(platform::WindowId window) {
    Display* d = as_display(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, static_cast<Window>(window), False, NoEventMask, &event);
    XSync(d, False);
}

}  // namespace vokta::testing::x_injector
