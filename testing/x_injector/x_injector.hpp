#pragma once
// The test's own connection to an X server: windows to focus, and keys, buttons and pointer
// motion injected through XTest as if they came from the hardware.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_input_desktop.hpp"

namespace vokta::testing::x_injector {

class XInjector {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<XInjector> open(const std::string& display);
    ~XInjector();
    XInjector(const XInjector&) = delete;
    XInjector& operator=(const XInjector&) = delete;

    platform::WindowId create_window(int x, int y, unsigned width, unsigned height);
    void destroy_window(platform::WindowId window);
    // From now on the button presses the server hands `window` (one of this connection's) are
    // counted, as an ordinary program's window would receive them.
    void count_presses(platform::WindowId window);
    // The presses counted for `window` so far; a round trip first, so that every press the
    // server delivered before this call is in.
    int presses(platform::WindowId window);
    void focus(platform::WindowId window);
    // The window that has the input focus now (0 for none).
    platform::WindowId focused();
    void tap(unsigned keycode);
    void key_down(unsigned keycode);
    void key_up(unsigned keycode);
    // The keycode that types `keysym` ("w", "Return", "F11", "Alt_L"); 0 when the server has none.
    unsigned keycode(const std::string& keysym);
    // Types plain text with the US layout's characters (shift where the character needs it).
    void type_text(const std::string& text);
    void click(unsigned button);
    // A button held down until release(); what a press-and-drag does between the two.
    void press(unsigned button);
    void release(unsigned button);
    void move_by(int dx, int dy);
    void move_to(int x, int y);
    platform::ScreenPoint pointer();

    struct TopLevel {
        platform::WindowId window = 0;  // the client window, a child of the root
        std::string title;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        bool viewable = false;
    };
    // The root's children that carry a title, in stacking order (bottom first); with a title
    // given, only those whose title is exactly it.
    std::vector<TopLevel> top_levels(const std::optional<std::string>& title = std::nullopt);
    std::optional<TopLevel> describe(platform::WindowId window);
    // What a window manager's close button does: WM_PROTOCOLS with WM_DELETE_WINDOW.
    void request_close(platform::WindowId window);

private:
    explicit XInjector(void* display) : display_(display) {}
    void* display_;
    std::map<platform::WindowId, int> presses_;
};

}  // namespace vokta::testing::x_injector
