// Taking, keeping and releasing the mouse capture, and following the mapping window's foreground.
#include <fmt/format.h>

#include "common/log/log.hpp"
#include "desktop/input/native_input/capture_geometry.hpp"
#include "desktop/input/native_input/log_target.hpp"
#include "desktop/input/native_input/worker_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

namespace vokta::native_input {

namespace engine_bridge = runtime_engine::engine_bridge;
using platform::RawInputUsage;

namespace {

std::vector<std::uint8_t> held_button_indexes(platform::InputDesktop& desktop) {
    std::vector<std::uint8_t> held;
    const auto buttons = desktop.held_buttons();
    for (std::uint8_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i]) {
            held.push_back(i);
        }
    }
    return held;
}

engine_bridge::events::CaptureStateMode state_mode(std::optional<engine_bridge::CaptureMode> mode) {
    if (!mode) {
        return engine_bridge::events::CaptureStateMode::released;
    }
    return *mode == engine_bridge::CaptureMode::state2 ? engine_bridge::events::CaptureStateMode::state2
                                                       : engine_bridge::events::CaptureStateMode::state1;
}

}  // namespace

WorkerState::WorkerState(SharedState& shared, std::shared_ptr<platform::InputDesktop> desktop, std::uint64_t generation,
                         const std::atomic<bool>& stop_requested, platform::OverlayWindows* overlays)
    : shared_(shared), desktop_(std::move(desktop)), generation_(generation), stop_requested_(stop_requested) {
    if (overlays != nullptr) {
        overlay_windows_.emplace(*overlays);
        overlay_.emplace(*overlay_windows_,
                         mapping_window::OverlayOwners{shared_.overlay_shown_owner, shared_.input_attached_owner,
                                                       shared_.counters.overlay_misses},
                         generation_);
    }
    foreground_ = fresh_foreground();
    if (foreground_) {
        keys_.restart(desktop_->held_keys());
    }
    publish_foreground();
}

bool WorkerState::current() const {
    return !stop_requested_.load() && shared_.current_generation.load() == generation_;
}

bool WorkerState::fresh_foreground() {
    const auto mapping = shared_.mapping_window.load();
    return mapping != 0 && desktop_->foreground_window() == mapping;
}

void WorkerState::publish_foreground() {
    const std::scoped_lock lock(shared_.spec_mutex);
    shared_.spec.foreground = foreground_;
}

void WorkerState::reset_keys_for_foreground() {
    keys_.restart(foreground_ ? desktop_->held_keys() : std::vector<std::uint16_t>{});
}

void WorkerState::reset_buttons_to_held() { buttons_.restart(held_button_indexes(*desktop_)); }

void WorkerState::on_wake() {
    if (!current()) {
        return;
    }
    check_foreground();
    apply_capture();
    sync_overlay();
}

void WorkerState::apply_capture() {
    if (!current()) {
        return;
    }
    std::unique_lock spec_lock(shared_.spec_mutex);
    auto target = shared_.target.with_state([](auto& state) {
        const bool resync = std::exchange(state.capture_spec_changed, false);
        return std::tuple{resync, state.owner, state.queue, state.capture_spec};
    });
    auto& [resync, session, queue, spec] = target;
    if (resync) {
        right_alt_held_ = false;
        right_alt_alone_ = false;
        reset_keys_for_foreground();
        reset_buttons_to_held();
    }
    auto& block = shared_.spec;
    if (!(queue && spec && block.spec_owner == session && block.wanted && foreground_)) {
        spec_lock.unlock();
        release_capture();
        return;
    }
    const std::uint64_t r = block.requested_revision;
    if (captured_ && applied_revision_ == r) {
        return;
    }
    std::string error;
    {
        const std::scoped_lock clip_lock(shared_.clip_mutex);
        if (shared_.current_generation.load() != generation_) {
            error = "native_input_worker_detached";
        } else if (!captured_ || !applied_mode_ || *applied_mode_ != spec->mode) {
            const auto registered = desktop_->register_input(
                RawInputUsage::mouse, spec->mode == engine_bridge::CaptureMode::state2, shared_.mapping_window.load());
            if (registered) {
                shared_.mouse_owner = generation_;
            } else {
                error = fmt::format("register_raw_input_failed(usage=0x2): {}", registered.error().text);
            }
        }
    }
    if (!error.empty()) {
        VOKTA_LOG_WARN(log_target, fmt::format("native input capture failed: {}", error));
        block.wanted = false;
        block.last_error = error;
        spec_lock.unlock();
        release_capture();
        return;
    }
    const bool was_captured = captured_;
    const bool warp = spec->place && was_captured && spec->mode == engine_bridge::CaptureMode::state1 &&
                      applied_mode_ == engine_bridge::CaptureMode::state2;
    shared_.target.with_state([](auto& state) {
        if (state.capture_spec) {
            state.capture_spec->place.reset();
        }
    });
    if (spec->clip) {
        frame_ = to_device_independent(*spec->clip, desktop_->dpi_for_window(shared_.mapping_window.load()));
    } else {
        frame_.reset();
    }
    applied_mode_ = spec->mode;
    applied_revision_ = r;
    captured_ = true;
    if (!was_captured) {
        reset_buttons_to_held();
    }
    if (const auto rect = clip_rect()) {
        apply_clip(*rect);
        if (warp) {
            (void)desktop_->set_cursor_position(park_point(*rect, spec->place->x, spec->place->y));
        }
    }
    block.applied_revision = r;
    block.captured = true;
    block.mode = static_cast<std::uint8_t>(spec->mode);
    spec_lock.unlock();
    sync_overlay();
    if (!was_captured) {
        ++shared_.counters.capture_changes;
    }
    if (queue) {
        const auto pushed = queue->push_input(engine_bridge::events::CaptureState{r, state_mode(spec->mode), true}, 0);
        if (!pushed) {
            release_capture();
        }
    }
}

void WorkerState::release_capture() {
    if (!captured_) {
        return;
    }
    {
        const std::scoped_lock clip_lock(shared_.clip_mutex);
        auto owner = generation_;
        if (shared_.mouse_owner.compare_exchange_strong(owner, 0)) {
            desktop_->unregister_input(RawInputUsage::mouse);
        }
        if (shared_.current_generation.load() == generation_) {
            if (const auto freed = desktop_->confine_cursor(std::nullopt, shared_.mapping_window.load()); !freed) {
                VOKTA_LOG_WARN(log_target, fmt::format("native input ClipCursor(None) failed: {}", freed.error().text));
            }
        }
    }
    captured_ = false;
    applied_mode_.reset();
    buttons_.clear();
    clip_.reset();
    sync_overlay();
    ++shared_.counters.capture_changes;
    if (!current()) {
        return;
    }
    std::shared_ptr<engine_bridge::EngineInputQueue> queue;
    {
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.captured = false;
        shared_.spec.mode = mode_none;
        queue = shared_.target.with_state([](auto& state) { return state.queue; });
    }
    if (queue) {
        queue->post_control(engine_bridge::ControlScope::mouse, engine_bridge::ControlReason::capture_off);
        (void)queue->push_input(engine_bridge::events::CaptureState{applied_revision_,
                                                                    engine_bridge::events::CaptureStateMode::released,
                                                                    false},
                                0);
    }
}

void WorkerState::check_foreground() {
    if (!current()) {
        return;
    }
    const bool fg = fresh_foreground();
    if (fg == foreground_) {
        return;
    }
    foreground_ = fg;
    publish_foreground();
    right_alt_held_ = false;
    right_alt_alone_ = false;
    if (fg) {
        keys_.restart(desktop_->held_keys());
        VOKTA_LOG_INFO(log_target, "native input: mapping window foreground");
        return;
    }
    keys_.clear();
    buttons_.clear();
    std::shared_ptr<engine_bridge::EngineInputQueue> queue;
    {
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.wanted = false;
        queue = shared_.target.with_state([](auto& state) { return state.queue; });
    }
    if (queue) {
        queue->post_control(engine_bridge::ControlScope::all, engine_bridge::ControlReason::focus_lost);
    }
    release_capture();
    VOKTA_LOG_INFO(log_target, "native input: mapping window lost foreground");
}

void WorkerState::on_timer() {
    check_foreground();
    if (!captured_) {
        return;
    }
    const auto rect = clip_rect();
    if (!rect) {
        return;
    }
    clip_ = rect;
    if (!foreground_) {
        return;
    }
    const auto confinement = desktop_->current_confinement();
    if (!confinement || *confinement != rect) {
        apply_clip(*rect);
    }
    sync_overlay();
    if (applied_mode_ == engine_bridge::CaptureMode::state2) {
        recentre_cursor();
    }
}

std::optional<platform::ScreenRect> WorkerState::clip_rect() {
    if (!current() || shared_.mapping_window.load() == 0) {
        return std::nullopt;
    }
    const auto client = desktop_->client_area(shared_.mapping_window.load());
    if (!client) {
        return std::nullopt;
    }
    if (applied_mode_ == engine_bridge::CaptureMode::state1 && frame_) {
        return frame_on_screen(*client, *frame_, desktop_->dpi_for_window(shared_.mapping_window.load()));
    }
    return whole_client(*client);
}

void WorkerState::apply_clip(const platform::ScreenRect& rect) {
    {
        const std::scoped_lock clip_lock(shared_.clip_mutex);
        if (shared_.current_generation.load() != generation_) {
            return;
        }
        if (const auto confined = desktop_->confine_cursor(rect, shared_.mapping_window.load()); !confined) {
            VOKTA_LOG_WARN(log_target, fmt::format("native input ClipCursor failed: {}", confined.error().text));
        }
    }
    clip_ = rect;
}

void WorkerState::recentre_cursor() {
    if (!clip_ || !is_valid(*clip_)) {
        return;
    }
    const auto cursor = desktop_->cursor_position();
    if (!cursor) {
        ++shared_.counters.cursor_read_failures;
        return;
    }
    if (const auto centre = edge_warp_target(*clip_, *cursor)) {
        (void)desktop_->set_cursor_position(*centre);
    }
}

std::optional<engine_bridge::PointerSample> WorkerState::cursor_percent() {
    if (!clip_) {
        return std::nullopt;
    }
    const auto cursor = desktop_->cursor_position();
    if (!cursor) {
        ++shared_.counters.cursor_read_failures;
        return std::nullopt;
    }
    const auto percent = percent_of(*clip_, *cursor);
    if (!percent) {
        return std::nullopt;
    }
    return engine_bridge::PointerSample{percent->x, percent->y, applied_revision_};
}

void WorkerState::exit_cleanup() {
    drop_overlay();
    {
        const std::scoped_lock clip_lock(shared_.clip_mutex);
        if (captured_ && shared_.current_generation.load() == generation_) {
            (void)desktop_->confine_cursor(std::nullopt, shared_.mapping_window.load());
        }
        auto owner = generation_;
        shared_.input_attached_owner.compare_exchange_strong(owner, 0);
        owner = generation_;
        shared_.overlay_shown_owner.compare_exchange_strong(owner, 0);
        owner = generation_;
        if (shared_.mouse_owner.compare_exchange_strong(owner, 0)) {
            desktop_->unregister_input(RawInputUsage::mouse);
        }
        owner = generation_;
        if (shared_.keyboard_owner.compare_exchange_strong(owner, 0)) {
            desktop_->unregister_input(RawInputUsage::keyboard);
        }
    }
    captured_ = false;
    // A hide or detach that failed above gets its second attempt here.
    drop_overlay();
}

}  // namespace vokta::native_input
