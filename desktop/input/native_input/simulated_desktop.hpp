#pragma once
// A window system in memory for native input tests: windows with client areas and dpi, a
// foreground window, a cursor that a confinement holds, held keys and buttons, input
// registrations, and failure switches for each call, down to a window system that throws.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/native_input_desktop.hpp"

namespace vokta::native_input::testing {

struct SimulatedWindow {
    platform::ClientArea client;
    std::uint32_t dpi = 96;
};

class SimulatedDesktop final : public platform::InputDesktop {
public:
    // platform::InputDesktop
    platform::Result<void> register_input(platform::RawInputUsage usage, bool exclusive,
                                          platform::WindowId window) override;
    void unregister_input(platform::RawInputUsage usage) override;
    platform::WindowId foreground_window() override;
    std::optional<platform::ClientArea> client_area(platform::WindowId window) override;
    std::uint32_t dpi_for_window(platform::WindowId window) override;
    platform::Result<platform::ScreenPoint> cursor_position() override;
    platform::Result<void> set_cursor_position(platform::ScreenPoint point) override;
    platform::Result<void> confine_cursor(std::optional<platform::ScreenRect> rect, platform::WindowId within) override;
    platform::Result<std::optional<platform::ScreenRect>> current_confinement() override;
    std::vector<std::uint16_t> held_keys() override;
    std::array<bool, 5> held_buttons() override;

    // The test's side.
    void add_window(platform::WindowId id, SimulatedWindow window);
    void set_foreground(platform::WindowId id);
    void set_dpi(platform::WindowId id, std::uint32_t dpi);
    void set_held_keys(std::vector<std::uint16_t> keys);
    void set_held_buttons(std::array<bool, 5> buttons);
    // Another program takes the confinement away.
    void drop_confinement();
    void fail_cursor_reads(bool fail);
    void fail_mouse_registration(bool fail);
    // The next foreground read runs `fault`, which throws as a broken window system would.
    void throw_on_foreground_read(std::function<void()> fault);

    [[nodiscard]] std::optional<platform::ScreenRect> confinement();
    [[nodiscard]] platform::ScreenPoint cursor();
    [[nodiscard]] std::set<platform::RawInputUsage> registered();
    [[nodiscard]] bool exclusive_mouse();
    // The window the exclusive mouse was registered for; 0 when it is not exclusive.
    [[nodiscard]] platform::WindowId exclusive_window();
    [[nodiscard]] int mouse_registrations();
    [[nodiscard]] std::vector<platform::ScreenPoint> cursor_moves();

private:
    // A leaf lock: the worker calls in from its thread, the test from its own.
    std::mutex mutex_;
    std::map<platform::WindowId, SimulatedWindow> windows_;
    platform::WindowId foreground_ = 0;
    platform::ScreenPoint cursor_;
    std::optional<platform::ScreenRect> confinement_;
    std::vector<std::uint16_t> held_keys_;
    std::array<bool, 5> held_buttons_{};
    std::set<platform::RawInputUsage> registered_;
    bool exclusive_mouse_ = false;
    platform::WindowId exclusive_window_ = 0;
    int mouse_registrations_ = 0;
    std::vector<platform::ScreenPoint> cursor_moves_;
    bool fail_cursor_reads_ = false;
    bool fail_mouse_registration_ = false;
    std::function<void()> foreground_fault_;
};

}  // namespace vokta::native_input::testing
