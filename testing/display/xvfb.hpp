#pragma once
// A private X display for tests of windowed programs: Xvfb on a free display number that the
// server picks itself (-displayfd), stopped when the object goes away.
#include <chrono>
#include <string>

#include "platform/error.hpp"

namespace vokta::testing::display {

class XvfbDisplay {
public:
    static platform::Result<XvfbDisplay> start(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    XvfbDisplay(XvfbDisplay&& other) noexcept;
    XvfbDisplay& operator=(XvfbDisplay&&) = delete;
    XvfbDisplay(const XvfbDisplay&) = delete;
    ~XvfbDisplay();

    const std::string& name() const { return name_; }  // ":7"

private:
    XvfbDisplay(int pid, std::string name) : pid_(pid), name_(std::move(name)) {}
    int pid_ = -1;
    std::string name_;
};

// Points this process's GTK at the display: its X11 backend, without the accessibility bus.
void use_for_gtk(const XvfbDisplay& display);

}  // namespace vokta::testing::display
