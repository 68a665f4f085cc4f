#include "platform/x11_input/x11_overlay_windows.hpp"

#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

namespace vokta::platform::x11_input {

namespace {

Error overlay_error(const char* what) { return Error{0, what}; }

class X11OverlayWindows final : public OverlayWindows {
public:
    explicit X11OverlayWindows(Display* display)
        : display_(display),
          root_(DefaultRootWindow(display)),
          wm_state_(XInternAtom(display, "_NET_WM_STATE", False)),
          above_(XInternAtom(display, "_NET_WM_STATE_ABOVE", False)) {
        static char blank_bits[] = {0};
        const Pixmap blank = XCreateBitmapFromData(display_, root_, blank_bits, 1, 1);
        XColor black{};
        hidden_ = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(display_, blank);
        arrow_ = XCreateFontCursor(display_, XC_left_ptr);
    }

    ~X11OverlayWindows() override {
        XFreeCursor(display_, hidden_);
        XFreeCursor(display_, arrow_);
        XCloseDisplay(display_);
    }

    X11OverlayWindows(const X11OverlayWindows&) = delete;
    X11OverlayWindows& operator=(const X11OverlayWindows&) = delete;

    Result<WindowId> create_overlay(WindowId owner, const ScreenRect& rect, bool /*topmost*/) override {
        const std::scoped_lock lock(mutex_);
        const auto [width, height] = size_of(rect);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window overlay = XCreateWindow(display_, root_, rect.left, rect.top, width, height, 0, 0, InputOnly,
                                             CopyFromParent, CWOverrideRedirect, &attributes);
        if (overlay == None) {
            return std::unexpected(overlay_error("capture_overlay_create_failed: XCreateWindow"));
        }
        if (owner != 0) {
            XSetTransientForHint(display_, overlay, static_cast<Window>(owner));
        }
        // Override-redirect windows already stack above managed ones; raised, it is above them all.
        XMapRaised(display_, overlay);
        XSync(display_, False);
        return static_cast<WindowId>(overlay);
    }

    Result<void> destroy_overlay(WindowId overlay) override {
        const std::scoped_lock lock(mutex_);
        XDestroyWindow(display_, static_cast<Window>(overlay));
        XSync(display_, False);
        return {};
    }

    Result<ScreenRect> overlay_rect(WindowId overlay) override {
        const std::scoped_lock lock(mutex_);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, static_cast<Window>(overlay), &attributes) == 0) {
            return std::unexpected(overlay_error("XGetWindowAttributes failed"));
        }
        return ScreenRect{attributes.x, attributes.y, attributes.x + attributes.width,
                          attributes.y + attributes.height};
    }

    Result<void> move_overlay(WindowId overlay, const ScreenRect& rect) override {
        const std::scoped_lock lock(mutex_);
        const auto [width, height] = size_of(rect);
        XMoveResizeWindow(display_, static_cast<Window>(overlay), rect.left, rect.top, width, height);
        XFlush(display_);
        return {};
    }

    Result<void> restack_overlay(WindowId overlay, bool /*topmost*/) override {
        const std::scoped_lock lock(mutex_);
        XRaiseWindow(display_, static_cast<Window>(overlay));
        XSync(display_, False);
        return {};
    }

    Result<void> set_overlay_cursor(WindowId overlay, bool hidden) override {
        const std::scoped_lock lock(mutex_);
        XDefineCursor(display_, static_cast<Window>(overlay), hidden ? hidden_ : arrow_);
        XFlush(display_);
        return {};
    }

    bool is_topmost(WindowId window) override {
        const std::scoped_lock lock(mutex_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, static_cast<Window>(window), wm_state_, 0, 64, False, XA_ATOM, &type, &format,
                               &count, &after, &data) != Success ||
            data == nullptr) {
            return false;
        }
        bool above = false;
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            above = above || atoms[i] == above_;
        }
        XFree(data);
        return above;
    }

    Result<ScreenPoint> cursor_position() override {
        const std::scoped_lock lock(mutex_);
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned mask = 0;
        if (XQueryPointer(display_, root_, &root, &child, &x, &y, &wx, &wy, &mask) == 0) {
            return std::unexpected(overlay_error("the pointer is on another screen"));
        }
        return ScreenPoint{x, y};
    }

    WindowId window_at(ScreenPoint point) override {
        const std::scoped_lock lock(mutex_);
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(display_, root_, root_, point.x, point.y, &x, &y, &child);
        return static_cast<WindowId>(child);
    }

    std::uint64_t input_context(WindowId window) override { return window; }
    Result<void> attach_input(std::uint64_t) override { return {}; }
    Result<void> detach_input(std::uint64_t) override { return {}; }

private:
    static std::pair<unsigned, unsigned> size_of(const ScreenRect& rect) {
        const auto span = [](std::int64_t v) { return static_cast<unsigned>(v > 0 ? v : 1); };
        return {span(static_cast<std::int64_t>(rect.right) - rect.left),
                span(static_cast<std::int64_t>(rect.bottom) - rect.top)};
    }

    std::mutex mutex_;  // a leaf: guards the connection
    Display* const display_;
    const Window root_;
    const Atom wm_state_;
    const Atom above_;
    Cursor hidden_ = None;
    Cursor arrow_ = None;
};

}  // namespace

Result<std::unique_ptr<OverlayWindows>> open_x11_overlay_windows(const std::optional<std::string>& display) {
    Display* opened = XOpenDisplay(display ? display->c_str() : nullptr);
    if (opened == nullptr) {
        return std::unexpected(Error{0, "cannot open the X display"});
    }
    return std::make_unique<X11OverlayWindows>(opened);
}

}  // namespace vokta::platform::x11_input
