#include "desktop/runtime_engine/profile/macro_mapping.hpp"

#include <array>
#include <optional>
#include <utility>

#include "common/json/decode.hpp"
#include "desktop/runtime_engine/profile/enum_codec.hpp"
#include "desktop/runtime_engine/profile/member_lookup.hpp"

namespace vokta::runtime_engine::profile {

namespace {

constexpr std::array<std::string_view, 7> kCommandTypes = {"TapCommand",   "ShortcutCommand",    "AimingModeCommand",
                                                           "DelayCommand", "SwitchSceneCommand", "ResetCommand",
                                                           "RecoilCommand"};

// An AimingModeCommand without a "position" key aims at the screen's centre.
constexpr Position kAimingDefaultPosition{50.0, 50.0};

MacroCommand resolve(const detail::RawCommand& raw, const json::Source& source) {
    std::size_t kind = 0;
    while (kind < kCommandTypes.size() && kCommandTypes[kind] != raw.command_type) {
        ++kind;
    }
    switch (static_cast<MacroCommandKind>(kind)) {
        case MacroCommandKind::Tap: return {TapCommand{raw.position, raw.duration}};
        case MacroCommandKind::Shortcut: return {ShortcutCommand{raw.shortcut, raw.action}};
        case MacroCommandKind::AimingMode: {
            const bool has_position = detail::find_member(source, "position").has_value();
            return {AimingModeCommand{raw.aiming_type, has_position ? raw.position : kAimingDefaultPosition}};
        }
        case MacroCommandKind::Delay: return {DelayCommand{raw.delay}};
        case MacroCommandKind::SwitchScene: return {SwitchSceneCommand{raw.scene_name}};
        case MacroCommandKind::Reset: return {ResetCommand{}};
        case MacroCommandKind::Recoil: return {RecoilCommand{raw.level}};
        case MacroCommandKind::Other: break;
    }
    return {OtherCommand{}};
}

MacroCommand decode_command(const json::Source& source) {
    const auto raw = json::Codec<detail::RawCommand>::decode(source);
    return raw ? resolve(*raw, source) : MacroCommand{OtherCommand{}};
}

// The commands of the list under `key`; absent or not a list: none.
std::vector<MacroCommand> command_list(const json::Source& object, std::string_view key) {
    std::vector<MacroCommand> out;
    const auto list = detail::find_member(object, key);
    if (!list || list->kind() != json::Kind::array) {
        return out;
    }
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        out.push_back(decode_command(list->element(i)));
    }
    return out;
}

void apply_loop_settings(MacroState& state, const json::Source& source) {
    if (const auto raw = json::Codec<detail::RawState>::decode(source)) {
        state.loop_type = raw->loop_type;
        state.loop_interval = raw->loop_interval;
    }
}

MacroState decode_state(const json::Source& source) {
    MacroState state;
    switch (source.kind()) {
        case json::Kind::object:
            apply_loop_settings(state, source);
            state.key_down_commands = command_list(source, "keyDownCommands");
            state.loop_commands = command_list(source, "loopCommands");
            state.key_up_commands = command_list(source, "keyUpCommands");
            break;
        case json::Kind::array: apply_loop_settings(state, source); break;
        default: break;
    }
    return state;
}

// A macro without states runs the entry's own key-down and key-up lists, looping every 100 ms.
MacroState single_state(const json::Source& entry) {
    MacroState state;
    state.key_down_commands = command_list(entry, "keyDownCommands");
    state.key_up_commands = command_list(entry, "keyUpCommands");
    state.loop_interval = 100.0;
    return state;
}

MacroMapping decode_macro(const json::Source& entry) {
    MacroMapping macro;
    if (auto bindings = json::Codec<detail::MacroBindings>::decode(entry)) {
        macro.shortcuts = std::move(bindings->shortcuts);
        macro.shortcut = std::move(bindings->shortcut);
        macro.reset_shortcut = std::move(bindings->reset_shortcut);
    }
    const auto states = detail::find_member(entry, "states");
    if (states && states->kind() == json::Kind::array && states->size() > 0) {
        macro.states.reserve(states->size());
        for (std::size_t i = 0; i < states->size(); ++i) {
            macro.states.push_back(decode_state(states->element(i)));
        }
    } else {
        macro.states.push_back(single_state(entry));
    }
    return macro;
}

}  // namespace

MacroCommand MacroCommand::from_value(const json::Value& value) { return decode_command(json::Source(value)); }

}  // namespace vokta::runtime_engine::profile

namespace vokta::json {

using runtime_engine::profile::MacroMapping;

Result<MacroMapping> Codec<MacroMapping>::decode(const Source& source) {
    return runtime_engine::profile::decode_macro(source);
}

}  // namespace vokta::json
