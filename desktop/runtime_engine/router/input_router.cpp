#include "desktop/runtime_engine/router/input_router.hpp"

#include <cstdio>
#include <utility>
#include <variant>

#include "desktop/runtime_engine/profile/keycodes.hpp"
#include "desktop/runtime_engine/router/engine_controls.hpp"
#include "desktop/runtime_engine/router/engine_events.hpp"
#include "desktop/runtime_engine/router/native_capture_request.hpp"

namespace vokta::runtime_engine::router {

namespace {

using profile::keycodes::shared_table;

constexpr std::string_view primary_button = "BUTTON_PRIMARY";
constexpr std::uint8_t keyboard_source = 0;
constexpr std::uint8_t mouse_source = 1;

enum class Destination : std::uint8_t { mapping, passthrough, none };

struct Routed {
    std::string_view route;
    HostSend result;
};

Destination destination(bool dual_use, bool passthrough_mode, bool pad, bool channel) {
    if (dual_use) {
        return passthrough_mode ? Destination::passthrough : Destination::mapping;
    }
    if (pad) {
        return Destination::mapping;
    }
    return channel ? Destination::passthrough : Destination::none;
}

// The route name when `name` is one of the hotkeys, which then has taken effect.
std::optional<std::string_view> hotkey(EngineState& state, const std::string& name) {
    const engine_bridge::EngineSettings& settings = state.settings;
    if (state.keyboard_dual_use && name == settings.keyboard_toggle_hotkey) {
        toggle_mode(state, ModeSide::keyboard);
        return "toggle";
    }
    if (state.mouse_dual_use && name == settings.mouse_toggle_hotkey) {
        toggle_mode(state, ModeSide::mouse);
        return "toggle";
    }
    if (!settings.rotate_hotkey.empty() && name == settings.rotate_hotkey) {
        if (!state.forced_orientation) {
            apply_orientation(state, next_rotation(state.orientation));
        }
        return "rotate";
    }
    return std::nullopt;
}

// The outcome of a release or a repeated press; none for a new press, which is then
// provisionally consumed.
std::optional<Routed> release_or_repeat(EngineState& state, InputCode code, bool down) {
    if (!down) {
        const ReleaseOutcome released = route_release(state, code);
        return Routed{released.route, released.result};
    }
    if (!state.key_routes.try_emplace(code, routes::Consumed{}).second) {
        return Routed{"repeat", {}};
    }
    return std::nullopt;
}

Routed route_key(EngineState& state, const engine_bridge::KeyInput& key) {
    const InputCode code{InputKind::key, key.code};
    if (auto done = release_or_repeat(state, code, key.down)) {
        return *done;
    }
    const profile::keycodes::RawKey* entry = shared_table().find_by_scan_key(key.code);
    const std::optional<std::string> name = entry != nullptr ? entry->key_name : std::nullopt;
    if (name) {
        if (const auto hot = hotkey(state, *name)) {
            return {*hot, {}};
        }
    }
    switch (
        destination(state.keyboard_dual_use, state.keyboard_passthrough, state.pad_enabled, state.keyboard_enabled)) {
        case Destination::mapping:
            if (!name) {
                return {"consumed", {}};
            }
            state.io_trace->record_route(*name, keyboard_source, true);
            state.core->press_key(*name, false);
            state.key_routes[code] = routes::Mapper{*name};
            return {"mapper", {}};
        case Destination::passthrough: {
            if (entry == nullptr || !entry->hid_usage) {
                return {"consumed", {}};
            }
            const std::uint8_t usage = *entry->hid_usage;
            HostSend sent;
            if (const auto report = state.passthrough_keyboard.press(usage); report && state.keyboard_enabled) {
                sent = {true, state.host->send_keyboard_report(pack_report(*report))};
            }
            state.key_routes[code] = routes::HidKeyboard{usage};
            return {"hid", sent};
        }
        case Destination::none: break;
    }
    return {"consumed", {}};
}

Routed cursor_tap(EngineState& state, InputCode code) {
    if (state.cursor_tap_down) {
        return {"consumed", {}};
    }
    state.cursor_tap_down = true;
    state.io_trace->record_value("down", state.pointer.x, state.pointer.y);
    state.core->cursor_down(state.pointer.x, state.pointer.y);
    if (auto mirror = state.pointer_ruzadi->try_borrow()) {
        mirror->pressed = true;
    }
    state.key_routes[code] = routes::CursorTap{};
    return {"cursor_tap", {}};
}

Routed route_button(EngineState& state, const engine_bridge::ButtonInput& button) {
    const InputCode code{InputKind::button, button.button};
    if (auto done = release_or_repeat(state, code, button.down)) {
        return *done;
    }
    const profile::keycodes::RawButton* entry = shared_table().find_button(button.button);
    if (entry != nullptr) {
        if (const auto hot = hotkey(state, entry->key_name)) {
            return {*hot, {}};
        }
    }
    switch (destination(state.mouse_dual_use, state.mouse_passthrough, state.pad_enabled, state.mouse_enabled)) {
        case Destination::passthrough: {
            if (entry == nullptr) {
                return {"consumed", {}};
            }
            HostSend sent;
            if ((state.mouse_buttons & entry->hid_bit) == 0) {
                state.mouse_buttons |= entry->hid_bit;
                sent = send_mouse_buttons(state);
            }
            state.key_routes[code] = routes::HidMouse{entry->hid_bit};
            return {"hid", sent};
        }
        case Destination::mapping:
            if (entry == nullptr) {
                return {"consumed", {}};
            }
            if (entry->key_name == primary_button) {
                if (state.cursor_tap_down) {
                    return {"consumed", {}};
                }
                if (!aiming_active(state)) {
                    return cursor_tap(state, code);
                }
            }
            state.io_trace->record_route(entry->key_name, mouse_source, true);
            state.core->press_key(entry->key_name, true);
            state.key_routes[code] = routes::Mapper{entry->key_name};
            return {"mapper", {}};
        case Destination::none: break;
    }
    return {"consumed", {}};
}

Routed route_wheel(EngineState& state, const engine_bridge::WheelInput& wheel) {
    const double value = static_cast<double>(wheel.delta) / -120.0 * 100.0;
    if (value == 0) {
        return {"consumed", {}};
    }
    const bool passthrough = state.mouse_dual_use ? state.mouse_passthrough
                                                  : (!state.pad_enabled && state.mouse_enabled);
    if (!passthrough) {
        if (!state.pad_enabled) {
            return {"consumed", {}};
        }
        if (state.io_trace->on()) {
            state.io_trace->post_wheel(value, trace_now(state));
        }
        state.core->wheel(value);
        return {"mapper", {}};
    }
    if (!state.mouse_enabled) {
        return {"consumed", {}};
    }
    const std::int8_t step = value < 0 ? 1 : -1;
    if (state.settings.target_ios) {
        return {"hid",
                {true, state.host->send_pointer_report(pointer_report(state.mouse_buttons, state.pointer, step))}};
    }
    return {"hid", {true, state.host->queue_mouse_motion(state.mouse_buttons, {0, 0, step, 0})}};
}

void follow_pointer_sample(EngineState& state, const std::optional<engine_bridge::PointerSample>& sample) {
    if (!sample || state.motion_owner != MotionOwner::cursor || state.settings.cursor_sensitivity != 1.0) {
        return;
    }
    if (sample->revision < state.min_motion_revision) {
        ++state.stats.stale_samples;
        return;
    }
    if (set_pointer(state, sample->x, sample->y) && state.cursor_tap_down) {
        if (state.io_trace->on()) {
            state.io_trace->post_pointer({"move", state.pointer.x, state.pointer.y, trace_now(state)});
        }
        state.core->cursor_move(state.pointer.x, state.pointer.y);
    }
}

void route_native(EngineState& state, const engine_bridge::NativeInputRecord& record, std::uint64_t seq, Instant now) {
    flush_motion(state, true, now);
    follow_pointer_sample(state, record.sample);
    InputTraceMessage message;
    message.seq = seq;
    message.at = record.at;
    Routed routed;
    if (const auto* key = std::get_if<engine_bridge::KeyInput>(&record.input)) {
        routed = route_key(state, *key);
        message.channel = "keyboard";
        message.name = key_trace_name(shared_table().find_by_scan_key(key->code), key->code);
        message.down = key->down;
    } else if (const auto* button = std::get_if<engine_bridge::ButtonInput>(&record.input)) {
        routed = route_button(state, *button);
        message.channel = "mouse";
        message.name = button_trace_name(shared_table().find_button(button->button), button->button);
        message.down = button->down;
    } else {
        routed = route_wheel(state, std::get<engine_bridge::WheelInput>(record.input));
        message.channel = "mouse";
        message.name = "wheel";
    }
    if (state.io_trace->on()) {
        message.route = std::string(routed.route);
        message.result = routed.result;
        state.io_trace->record_input(std::move(message));
    }
}

}  // namespace

std::string key_trace_name(const profile::keycodes::RawKey* entry, std::uint16_t code) {
    if (entry != nullptr) {
        return entry->key_name.value_or(entry->code);
    }
    char text[16];
    std::snprintf(text, sizeof text, "scan:0x%04x", static_cast<unsigned>(code));
    return text;
}

std::string button_trace_name(const profile::keycodes::RawButton* entry, std::uint8_t index) {
    if (entry != nullptr) {
        return entry->key_name;
    }
    return "button" + std::to_string(index);
}

ScreenOrientation next_rotation(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::portrait: return ScreenOrientation::landscape_right;
        case ScreenOrientation::landscape_right: return ScreenOrientation::portrait_inverted;
        case ScreenOrientation::portrait_inverted: return ScreenOrientation::landscape_left;
        case ScreenOrientation::landscape_left: break;
    }
    return ScreenOrientation::portrait;
}

ReleaseOutcome route_release(EngineState& state, InputCode code) {
    const auto found = state.key_routes.find(code);
    if (found == state.key_routes.end()) {
        return {"unknown_up", {}};
    }
    const KeyRoute stored = std::move(found->second);
    state.key_routes.erase(found);
    HostSend sent;
    if (const auto* mapper = std::get_if<routes::Mapper>(&stored)) {
        const bool is_mouse = code.kind == InputKind::button;
        state.io_trace->record_route(mapper->name, is_mouse ? mouse_source : keyboard_source, false);
        state.core->forget_held(mapper->name, is_mouse);
        state.core->dispatch_key(mapper->name, false);
    } else if (std::holds_alternative<routes::CursorTap>(stored)) {
        release_cursor_tap(state);
    } else if (const auto* mouse = std::get_if<routes::HidMouse>(&stored)) {
        if ((state.mouse_buttons & mouse->bit) != 0) {
            state.mouse_buttons = static_cast<std::uint8_t>(state.mouse_buttons & ~mouse->bit);
            if (state.mouse_enabled) {
                sent = {true, state.settings.target_ios ? state.host->send_pointer_report(
                                                              pointer_report(state.mouse_buttons, state.pointer, 0))
                                                        : state.host->queue_mouse_motion(state.mouse_buttons, {})};
            }
        }
    } else if (const auto* keyboard = std::get_if<routes::HidKeyboard>(&stored)) {
        if (const auto report = state.passthrough_keyboard.release(keyboard->usage); report && state.keyboard_enabled) {
            sent = {true, state.host->send_keyboard_report(pack_report(*report))};
        }
    }
    return {route_name(stored), sent};
}

std::optional<engine_bridge::EngineInputEvent> route(EngineState& state, engine_bridge::EngineInputRecord record,
                                                     Instant now) {
    if (auto* motion = std::get_if<engine_bridge::NativeMotionRecord>(&record.item)) {
        coalesce_motion(state, *motion, now);
        return std::nullopt;
    }
    if (auto* input = std::get_if<engine_bridge::NativeInputRecord>(&record.item)) {
        route_native(state, *input, record.seq, now);
        sync_native_capture(state, now);
        return std::nullopt;
    }
    engine_bridge::EngineInputEvent& event = std::get<engine_bridge::EngineInputEvent>(record.item);
    const std::uint8_t kind = engine_bridge::event_kind(event);
    if (kind <= 5) {
        flush_motion(state, true, now);
    }
    std::optional<engine_bridge::EngineInputEvent> follow_up;
    if (kind <= 6) {
        apply_event(state, std::move(event), now);
    } else {
        follow_up = std::move(event);
    }
    sync_native_capture(state, now);
    return follow_up;
}

}  // namespace vokta::runtime_engine::router
