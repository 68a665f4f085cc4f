// Key, button, wheel and cursor entry into the mapper set, and the release operations used when
// focus, capture, the surface or the session changes.
#include <algorithm>
#include <utility>

#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/fingers/release_guard.hpp"

namespace vokta::runtime_engine::engine {

namespace {

constexpr fingers::OwnerId cursor_owner = 0;

// Triggers forget their presses and mappers return to rest; both stay usable.
void reset_bindings(const std::vector<MapperBinding>& list) {
    for (const MapperBinding& binding : list) {
        if (binding.trigger) {
            if (auto trigger = binding.trigger->try_borrow()) {
                trigger->clear();
            }
        }
        mappers::dispatch_reset(binding.mapper);
    }
}

}  // namespace

const profile::keycodes::RawButton* mouse_button_by_code(std::uint8_t button) {
    return profile::keycodes::shared_table().find_button(button);
}

void Engine::dispatch_key(const std::string& name, bool down) {
    HandlerCell::Borrow handler = handler_->try_borrow();
    if (!handler) {
        return;
    }
    if (mappers::is_button_name(name)) {
        handler->button(name, down);
    } else if (down) {
        handler->key_down(name);
    } else {
        handler->key_up(name);
    }
}

void Engine::press_key(const std::string& name, bool is_mouse) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        std::vector<std::string>& held = is_mouse ? state->held_buttons : state->held_keys;
        if (std::find(held.begin(), held.end(), name) == held.end()) {
            held.push_back(name);
        }
    }
    dispatch_key(name, true);
}

void Engine::forget_held(const std::string& name, bool is_mouse) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        std::erase(is_mouse ? state->held_buttons : state->held_keys, name);
    }
}

void Engine::wheel(double delta) {
    std::shared_ptr<mappers::RecoilCell> recoil;
    if (StateCell::Borrow state = state_.try_borrow()) {
        recoil = state->recoil;
    }
    if (recoil && *aiming_flag_) {
        std::optional<RecoilLevel> level;
        if (auto mapper = recoil->try_borrow(); mapper && mapper->scroll_changes_level()) {
            level = mapper->step(delta);
        }
        if (level) {
            hooks_->recoil_level_changed.call(*level);
        }
    }
    const double now = rt_->now();
    bool press = false;
    if (StateCell::Borrow state = state_.try_borrow()) {
        press = now - state->last_wheel_ms >= wheel_press_gap_ms;
        state->last_wheel_ms = now;
    }
    if (press) {
        if (HandlerCell::Borrow handler = handler_->try_borrow()) {
            const std::string name = delta < 0 ? "BUTTON_SCROLL_UP" : "BUTTON_SCROLL_DOWN";
            handler->button(name, true);
            handler->button(name, false);
        }
    }
}

std::int32_t Engine::cursor_down(double x, double y) {
    fingers::FingerCell::Borrow table = fingers_->try_borrow();
    if (!table) {
        return context::no_slot;
    }
    const std::uint32_t slot = table->place(cursor_owner, x, y, fingers::no_slot);
    return slot == fingers::no_slot ? context::no_slot : static_cast<std::int32_t>(slot);
}

bool Engine::cursor_move(double x, double y) {
    fingers::FingerCell::Borrow table = fingers_->try_borrow();
    return table && table->move_contact(cursor_owner, fingers::PercentPoint{x, y}, false, fingers::no_slot);
}

bool Engine::cursor_up() {
    fingers::FingerCell::Borrow table = fingers_->try_borrow();
    return table && table->lift(cursor_owner, std::nullopt, false, fingers::no_slot);
}

void Engine::release_all() {
    std::vector<MapperBinding> list;
    if (StateCell::Borrow state = state_.try_borrow()) {
        list = state->mappers;
    }
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    reset_handler(false);
    reset_bindings(list);
    lift_everything();
    guard.finish();
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->held_keys.clear();
        state->held_buttons.clear();
    }
}

void Engine::release_device(Device device) {
    std::vector<std::string> held;
    if (StateCell::Borrow state = state_.try_borrow()) {
        held = device == Device::mouse ? state->held_buttons : state->held_keys;
    }
    for (const std::string& name : held) {
        dispatch_key(name, false);
    }
    std::vector<MapperBinding> list;
    if (StateCell::Borrow state = state_.try_borrow()) {
        (device == Device::mouse ? state->held_buttons : state->held_keys).clear();
        list = state->mappers;
    }
    for (const MapperBinding& binding : list) {
        if (binding.device == device) {
            reset_bindings({binding});
        }
    }
}

std::size_t Engine::resync() {
    std::vector<MapperBinding> list;
    if (StateCell::Borrow state = state_.try_borrow()) {
        list = state->mappers;
    }
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    reset_bindings(list);
    lift_everything();
    guard.finish();
    std::vector<rt::KeyEvent> held;
    if (HandlerCell::Borrow handler = handler_->try_borrow()) {
        held = handler->active_shortcuts();
    }
    for (const rt::KeyEvent& event : held) {
        route_shortcut(event, true);
    }
    return held.size();
}

void Engine::check_ios_session() {
    bool failed = false;
    if (fingers::FingerCell::Borrow table = fingers_->try_borrow()) {
        if (table->ios_mode() && table->session_generation().has_value() && !table->fault_latched()) {
            failed = !table->ios_session_ready();
        }
    }
    if (failed) {
        release_all();
    }
}

}  // namespace vokta::runtime_engine::engine
