#include "desktop/input/native_input/simulated_desktop.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vokta::native_input::testing {

using platform::ScreenPoint;
using platform::ScreenRect;

namespace {

ScreenPoint held_inside(ScreenPoint point, const std::optional<ScreenRect>& rect) {
    if (!rect || rect->left >= rect->right || rect->top >= rect->bottom) {
        return point;
    }
    return {std::clamp(point.x, rect->left, rect->right - 1), std::clamp(point.y, rect->top, rect->bottom - 1)};
}

}  // namespace

platform::Result<void> SimulatedDesktop::register_input(platform::RawInputUsage usage, bool exclusive,
                                                        platform::WindowId window) {
    const std::scoped_lock lock(mutex_);
    if (usage == platform::RawInputUsage::mouse) {
        if (fail_mouse_registration_) {
            return std::unexpected(platform::os_error(EACCES));
        }
        ++mouse_registrations_;
        exclusive_mouse_ = exclusive;
        exclusive_window_ = exclusive ? window : 0;
    }
    registered_.insert(usage);
    return {};
}

void SimulatedDesktop::unregister_input(platform::RawInputUsage usage) {
    const std::scoped_lock lock(mutex_);
    registered_.erase(usage);
}

platform::WindowId SimulatedDesktop::foreground_window() {
    std::function<void()> fault;
    {
        const std::scoped_lock lock(mutex_);
        if (!foreground_fault_) {
            return foreground_;
        }
        fault = std::exchange(foreground_fault_, {});
    }
    fault();
    return 0;
}

std::optional<platform::ClientArea> SimulatedDesktop::client_area(platform::WindowId window) {
    const std::scoped_lock lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) {
        return std::nullopt;
    }
    return it->second.client;
}

std::uint32_t SimulatedDesktop::dpi_for_window(platform::WindowId window) {
    const std::scoped_lock lock(mutex_);
    const auto it = windows_.find(window);
    return it == windows_.end() ? 96 : it->second.dpi;
}

platform::Result<ScreenPoint> SimulatedDesktop::cursor_position() {
    const std::scoped_lock lock(mutex_);
    if (fail_cursor_reads_) {
        return std::unexpected(platform::os_error(EIO));
    }
    return cursor_;
}

platform::Result<void> SimulatedDesktop::set_cursor_position(ScreenPoint point) {
    const std::scoped_lock lock(mutex_);
    cursor_ = held_inside(point, confinement_);
    cursor_moves_.push_back(point);
    return {};
}

platform::Result<void> SimulatedDesktop::confine_cursor(std::optional<ScreenRect> rect, platform::WindowId) {
    const std::scoped_lock lock(mutex_);
    confinement_ = rect;
    cursor_ = held_inside(cursor_, confinement_);
    return {};
}

platform::Result<std::optional<ScreenRect>> SimulatedDesktop::current_confinement() {
    const std::scoped_lock lock(mutex_);
    return confinement_;
}

std::vector<std::uint16_t> SimulatedDesktop::held_keys() {
    const std::scoped_lock lock(mutex_);
    return held_keys_;
}

std::array<bool, 5> SimulatedDesktop::held_buttons() {
    const std::scoped_lock lock(mutex_);
    return held_buttons_;
}

void SimulatedDesktop::add_window(platform::WindowId id, SimulatedWindow window) {
    const std::scoped_lock lock(mutex_);
    windows_[id] = window;
}

void SimulatedDesktop::set_foreground(platform::WindowId id) {
    const std::scoped_lock lock(mutex_);
    foreground_ = id;
}

void SimulatedDesktop::set_dpi(platform::WindowId id, std::uint32_t dpi) {
    const std::scoped_lock lock(mutex_);
    windows_[id].dpi = dpi;
}

void SimulatedDesktop::set_held_keys(std::vector<std::uint16_t> keys) {
    const std::scoped_lock lock(mutex_);
    held_keys_ = std::move(keys);
}

void SimulatedDesktop::set_held_buttons(std::array<bool, 5> buttons) {
    const std::scoped_lock lock(mutex_);
    held_buttons_ = buttons;
}

void SimulatedDesktop::drop_confinement() {
    const std::scoped_lock lock(mutex_);
    confinement_.reset();
}

void SimulatedDesktop::fail_cursor_reads(bool fail) {
    const std::scoped_lock lock(mutex_);
    fail_cursor_reads_ = fail;
}

void SimulatedDesktop::fail_mouse_registration(bool fail) {
    const std::scoped_lock lock(mutex_);
    fail_mouse_registration_ = fail;
}

void SimulatedDesktop::throw_on_foreground_read(std::function<void()> fault) {
    const std::scoped_lock lock(mutex_);
    foreground_fault_ = std::move(fault);
}

std::optional<ScreenRect> SimulatedDesktop::confinement() {
    const std::scoped_lock lock(mutex_);
    return confinement_;
}

ScreenPoint SimulatedDesktop::cursor() {
    const std::scoped_lock lock(mutex_);
    return cursor_;
}

std::set<platform::RawInputUsage> SimulatedDesktop::registered() {
    const std::scoped_lock lock(mutex_);
    return registered_;
}

bool SimulatedDesktop::exclusive_mouse() {
    const std::scoped_lock lock(mutex_);
    return exclusive_mouse_;
}

platform::WindowId SimulatedDesktop::exclusive_window() {
    const std::scoped_lock lock(mutex_);
    return exclusive_window_;
}

int SimulatedDesktop::mouse_registrations() {
    const std::scoped_lock lock(mutex_);
    return mouse_registrations_;
}

std::vector<ScreenPoint> SimulatedDesktop::cursor_moves() {
    const std::scoped_lock lock(mutex_);
    return cursor_moves_;
}

}  // namespace vokta::native_input::testing
