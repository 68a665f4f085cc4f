// The probe's confinement: the screen rectangle it expects from its mode, rectangle and window,
// applying and freeing it, the re-clip check and the edge warp of the flush thread.
#include "desktop/input/input_probe/native_capture_probe.hpp"

#include "common/log/log.hpp"
#include "desktop/input/input_probe/probe_modes.hpp"
#include "desktop/input/native_input/capture_geometry.hpp"

namespace vokta::input_probe {

void NativeCaptureProbe::free_confinement() {
    if (const auto desk = desktop()) {
        if (auto freed = desk->confine_cursor(std::nullopt, 0); !freed) {
            VOKTA_LOG_WARN(win_target, "probe ClipCursor(None) failed: " + freed.error().text);
        }
    }
    store_expected({});
}

void NativeCaptureProbe::store_expected(const platform::ScreenRect& rect) {
    expected_[0] = rect.left;
    expected_[1] = rect.top;
    expected_[2] = rect.right;
    expected_[3] = rect.bottom;
}

platform::ScreenRect NativeCaptureProbe::stored_expected() const {
    return {static_cast<std::int32_t>(expected_[0].load()), static_cast<std::int32_t>(expected_[1].load()),
            static_cast<std::int32_t>(expected_[2].load()), static_cast<std::int32_t>(expected_[3].load())};
}

std::optional<platform::ScreenRect> NativeCaptureProbe::expected_clip(platform::InputDesktop& desk) {
    const platform::WindowId id = window_.load();
    if (id == 0) {
        return std::nullopt;
    }
    const auto client = desk.client_area(id);
    if (!client) {
        return std::nullopt;
    }
    switch (mode_.load()) {
        case mode_state1: {
            std::optional<CssRect> rect;
            {
                const std::scoped_lock lock(spec_mutex_);
                rect = rect_;
            }
            if (!rect) {
                return std::nullopt;
            }
            return native_input::frame_on_screen(*client, {rect->x, rect->y, rect->width, rect->height},
                                                 desk.dpi_for_window(id));
        }
        case mode_state2: return native_input::whole_client(*client);
        default: return std::nullopt;
    }
}

void NativeCaptureProbe::apply_clip(platform::InputDesktop& desk, const platform::ScreenRect& rect) {
    store_expected(rect);
    const platform::WindowId id = window_.load();
    if (auto applied = desk.confine_cursor(rect, id); !applied) {
        VOKTA_LOG_WARN(win_target, "probe ClipCursor failed: " + applied.error().text);
        return;
    }
    VOKTA_LOG_INFO(win_target, "probe ClipCursor applied", {"left", rect.left}, {"top", rect.top},
                   {"right", rect.right}, {"bottom", rect.bottom}, {"fg_is_ours", desk.foreground_window() == id});
}

void NativeCaptureProbe::reclip_check(platform::InputDesktop& desk) {
    const auto next = expected_clip(desk);
    if (!next) {
        return;
    }
    const auto previous = stored_expected();
    store_expected(*next);
    const platform::WindowId id = window_.load();
    if (desk.foreground_window() != id) {
        return;
    }
    if (const auto actual = desk.current_confinement(); actual && *actual && **actual == *next) {
        return;
    }
    if (native_input::is_valid(previous) && previous == *next) {
        ++reclips_;
    }
    if (auto applied = desk.confine_cursor(*next, id); !applied) {
        VOKTA_LOG_WARN(win_target, "probe re-clip failed: " + applied.error().text);
    }
}

void NativeCaptureProbe::edge_warp(platform::InputDesktop& desk) {
    const auto rect = stored_expected();
    if (!native_input::is_valid(rect)) {
        return;
    }
    const auto cursor = desk.cursor_position();
    if (!cursor) {
        return;
    }
    if (const auto target = native_input::edge_warp_target(rect, *cursor)) {
        ++warps_;
        (void)desk.set_cursor_position(*target);
    }
}

}  // namespace vokta::input_probe
