#pragma once
// The test's own connection to an X server: windows to focus, and keys, buttons and pointer
// motion injected through XTest as if they came from the hardware.
#include <cstdint>
#include <memory>
#include <string>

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
    void focus(platform::WindowId window);
    void tap(unsigned keycode);
    void click(unsigned button);
    void move_by(int dx, int dy);
    void move_to(int x, int y);
    platform::ScreenPoint pointer();

private:
    explicit XInjector(void* display) : display_(display) {}
    void* display_;
};

}  // namespace vokta::testing::x_injector
