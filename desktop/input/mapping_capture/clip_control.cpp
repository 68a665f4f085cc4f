#include "desktop/input/mapping_capture/clip_control.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/input/mapping_capture/log_target.hpp"
#include "desktop/input/native_input/capture_geometry.hpp"

namespace vokta::mapping_capture {

namespace geometry = native_input;

namespace {}  // namespace

std::optional<platform::ScreenRect> expected_clip(CaptureShared& shared, platform::InputDesktop& desktop) {
    const auto window = shared.mapping_window.load();
    if (window == 0) {
        return std::nullopt;
    }
    const auto client = desktop.client_area(window);
    if (!client) {
        return std::nullopt;
    }
    const auto mode = shared.mode.load();
    if (mode == CaptureMode::off) {
        return std::nullopt;
    }
    if (mode == CaptureMode::state1) {
        StoredRect stored;
        {
            const std::scoped_lock lock(shared.spec_mutex);
            stored = shared.stored_rect;
        }
        if (stored.given) {
            return geometry::frame_on_screen(*client, stored.rect, desktop.dpi_for_window(window));
        }
    }
    return geometry::whole_client(*client);
}

void apply_clip(CaptureShared& shared, platform::InputDesktop& desktop, const platform::ScreenRect& rect) {
    shared.expected_clip.store(rect);
    if (auto confined = desktop.confine_cursor(rect, shared.mapping_window.load()); !confined) {
        VOKTA_LOG_WARN(log_target, fmt::format("native-capture ClipCursor failed: {}", confined.error().text));
        return;
    }
    VOKTA_LOG_INFO(log_target, "native-capture ClipCursor applied", {"left", rect.left}, {"top", rect.top},
                   {"right", rect.right}, {"bottom", rect.bottom});
}

void release_clip(CaptureShared& shared, platform::InputDesktop& desktop) {
    if (auto freed = desktop.confine_cursor(std::nullopt, shared.mapping_window.load()); !freed) {
        VOKTA_LOG_WARN(log_target, fmt::format("native-capture ClipCursor(None) failed: {}", freed.error().text));
    }
    shared.expected_clip.store({});
}

void reclip_check(CaptureShared& shared, platform::InputDesktop& desktop) {
    const auto wanted = expected_clip(shared, desktop);
    if (!wanted) {
        return;
    }
    const auto previous = shared.expected_clip.load();
    shared.expected_clip.store(*wanted);
    const auto window = shared.mapping_window.load();
    if (desktop.foreground_window() != window) {
        return;
    }
    if (const auto actual = desktop.current_confinement(); actual && *actual == wanted) {
        return;
    }
    if (geometry::is_valid(previous) && previous == *wanted) {
        ++shared.counters.reclips;
    }
    if (auto confined = desktop.confine_cursor(*wanted, window); !confined) {
        VOKTA_LOG_WARN(log_target, fmt::format("native-capture re-clip failed: {}", confined.error().text));
    }
}

void edge_warp(CaptureShared& shared, platform::InputDesktop& desktop) {
    if (!shared.expected_clip.valid()) {
        return;
    }
    const auto cursor = desktop.cursor_position();
    if (!cursor) {
        return;
    }
    if (const auto centre = geometry::edge_warp_target(shared.expected_clip.load(), *cursor)) {
        ++shared.counters.warps;
        (void)desktop.set_cursor_position(*centre);
    }
}

}  // namespace vokta::mapping_capture
