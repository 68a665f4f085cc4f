#include "desktop/input/mapping_window/capture_overlay.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/log/log.hpp"

namespace vokta::mapping_window {

namespace {

constexpr std::string_view overlay_log_target = "vokta_lib::native_input::win";

bool inside(const platform::ScreenRect& rect, platform::ScreenPoint point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

}  // namespace

CaptureOverlay::CaptureOverlay(platform::OverlayWindows& windows, OverlayOwners owners, std::uint64_t generation)
    : windows_(windows), owners_(owners), generation_(generation) {}

void CaptureOverlay::claim(std::atomic<std::uint64_t>& owner) const {
    std::uint64_t none = 0;
    owner.compare_exchange_strong(none, generation_);
}

void CaptureOverlay::release(std::atomic<std::uint64_t>& owner) const {
    std::uint64_t mine = generation_;
    owner.compare_exchange_strong(mine, 0);
}

void CaptureOverlay::sync(const OverlayConditions& c) {
    const bool active = c.current && c.captured && c.foreground && !c.accept_coalesced;
    if (!active) {
        creation_failed_ = false;
        hide_overlay();
        if (!overlay_) {
            detach_input();
        }
        return;
    }
    sync_attachment(c.mapping_window);

    const bool wanted = c.overlay_preference && c.clip.has_value();
    if (!wanted) {
        creation_failed_ = false;
        hide_overlay();
        return;
    }
    const bool topmost = c.mapping_window != 0 && windows_.is_topmost(c.mapping_window);
    if (!overlay_) {
        if (creation_failed_) {
            return;
        }
        auto made = windows_.create_overlay(c.mapping_window, *c.clip, topmost);
        if (!made) {
            creation_failed_ = true;
            VOKTA_LOG_WARN(overlay_log_target,
                           fmt::format("native input capture overlay failed: {}", made.error().text));
            last_error_ = made.error().text;
            return;
        }
        overlay_ = *made;
        overlay_topmost_ = topmost;
        state_ = OverlayState::shown;
        claim(owners_.overlay_shown);
        claim(owners_.input_attached);
        const auto& r = *c.clip;
        VOKTA_LOG_INFO(overlay_log_target, "native input capture overlay shown",
                       {"rect", fmt::format("{},{},{},{}", r.left, r.top, r.right, r.bottom)}, {"topmost", topmost});
    }
    keep_overlay(*c.clip, topmost, c.hide_cursor);
    if (topmost == overlay_topmost_) {
        if (const auto cursor = windows_.cursor_position(); cursor && inside(*c.clip, *cursor)) {
            if (const auto hit = windows_.window_at(*cursor); hit != *overlay_) {
                ++owners_.misses;
                if (state_ != OverlayState::miss) {
                    report_miss(hit, *cursor, c.mapping_window);
                }
                state_ = OverlayState::miss;
                (void)windows_.restack_overlay(*overlay_, topmost);
            }
        }
    }
}

void CaptureOverlay::keep_overlay(const platform::ScreenRect& rect, bool topmost, bool hide_cursor) {
    if (const auto placed = windows_.overlay_rect(*overlay_); !placed || *placed != rect) {
        (void)windows_.move_overlay(*overlay_, rect);
    }
    if (topmost != overlay_topmost_) {
        overlay_topmost_ = topmost;
        (void)windows_.restack_overlay(*overlay_, topmost);
    }
    (void)windows_.set_overlay_cursor(*overlay_, hide_cursor);
}

void CaptureOverlay::sync_attachment(platform::WindowId mapping_window) {
    const std::uint64_t context = mapping_window != 0 ? windows_.input_context(mapping_window) : 0;
    if (context == 0) {
        detach_input();
        return;
    }
    if (attached_to_ == context) {
        return;
    }
    detach_input();
    if (attach_failed_for_ == context) {
        return;
    }
    if (auto joined = windows_.attach_input(context); !joined) {
        attach_failed_for_ = context;
        VOKTA_LOG_WARN(overlay_log_target,
                       fmt::format("native input AttachThreadInput failed: {}", joined.error().text),
                       {"ui_thread", context});
        return;
    }
    attached_to_ = context;
    claim(owners_.input_attached);
    VOKTA_LOG_INFO(overlay_log_target, "native input queue attached to mapping UI thread", {"ui_thread", context});
}

void CaptureOverlay::detach_input() {
    if (!attached_to_) {
        return;
    }
    const std::uint64_t context = *std::exchange(attached_to_, std::nullopt);
    if (auto left = windows_.detach_input(context); !left) {
        VOKTA_LOG_WARN(overlay_log_target, fmt::format("native input detach failed: {}", left.error().text),
                       {"ui_thread", context});
        attached_to_ = context;  // the next sync tries again
        return;
    }
    release(owners_.input_attached);
    VOKTA_LOG_INFO(overlay_log_target, "native input queue detached from mapping UI thread", {"ui_thread", context});
}

void CaptureOverlay::hide_overlay() {
    if (!overlay_) {
        return;
    }
    const OverlayState was = std::exchange(state_, OverlayState::none);
    if (auto gone = windows_.destroy_overlay(*overlay_); !gone) {
        VOKTA_LOG_WARN(overlay_log_target,
                       fmt::format("native input capture overlay destroy failed: {}", gone.error().text));
        state_ = was;
        return;
    }
    overlay_.reset();
    release(owners_.overlay_shown);
    if (!attached_to_) {
        release(owners_.input_attached);
    }
    VOKTA_LOG_INFO(overlay_log_target, "native input capture overlay hidden");
}

void CaptureOverlay::report_miss(platform::WindowId hit, platform::ScreenPoint at, platform::WindowId mapping_window) {
    VOKTA_LOG_WARN(overlay_log_target, "native input capture overlay miss: another window under the cursor",
                   {"hit", hit}, {"is_mapping_tree", hit == mapping_window},
                   {"root_topmost", hit != 0 && windows_.is_topmost(hit)}, {"x", at.x}, {"y", at.y});
}

}  // namespace vokta::mapping_window
