#pragma once
// The macro mapping: states, each with key-down, loop and key-up command lists. Its decoding is
// lenient: once an entry is tagged "Macro" it always gives a mapping, a malformed part falls
// back to its defaults and a malformed command stays in its place as OtherCommand.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "common/json/record.hpp"
#include "common/json/source.hpp"
#include "common/json/value.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"

namespace vokta::runtime_engine::profile {

struct TapCommand {
    Position position;
    double duration = 0.0;
    friend bool operator==(const TapCommand&, const TapCommand&) = default;
};
struct ShortcutCommand {
    Shortcut shortcut;
    ShortcutAction action = ShortcutAction::DownAndUp;
    friend bool operator==(const ShortcutCommand&, const ShortcutCommand&) = default;
};
struct AimingModeCommand {
    MacroAimingType aiming_type = MacroAimingType::On;
    Position position{50.0, 50.0};
    friend bool operator==(const AimingModeCommand&, const AimingModeCommand&) = default;
};
struct DelayCommand {
    double delay = 0.0;
    friend bool operator==(const DelayCommand&, const DelayCommand&) = default;
};
struct SwitchSceneCommand {
    std::string scene_name;  // a scene's `name`
    friend bool operator==(const SwitchSceneCommand&, const SwitchSceneCommand&) = default;
};
struct ResetCommand {
    friend bool operator==(const ResetCommand&, const ResetCommand&) = default;
};
struct RecoilCommand {
    std::int32_t level = 0;
    friend bool operator==(const RecoilCommand&, const RecoilCommand&) = default;
};
// A command this engine does not know, or one that did not decode.
struct OtherCommand {
    friend bool operator==(const OtherCommand&, const OtherCommand&) = default;
};

enum class MacroCommandKind : std::uint8_t { Tap, Shortcut, AimingMode, Delay, SwitchScene, Reset, Recoil, Other };

struct MacroCommand {
    // In MacroCommandKind order.
    using Variant = std::variant<TapCommand, ShortcutCommand, AimingModeCommand, DelayCommand, SwitchSceneCommand,
                                 ResetCommand, RecoilCommand, OtherCommand>;
    Variant command = OtherCommand{};

    MacroCommandKind kind() const { return static_cast<MacroCommandKind>(command.index()); }

    // Never fails: what does not decode is an OtherCommand.
    static MacroCommand from_value(const json::Value& value);

    friend bool operator==(const MacroCommand&, const MacroCommand&) = default;
};

struct MacroState {
    std::vector<MacroCommand> key_down_commands;
    std::vector<MacroCommand> loop_commands;
    std::vector<MacroCommand> key_up_commands;
    MacroLoopType loop_type = MacroLoopType::Hold;
    double loop_interval = 0.0;  // ms between rounds of loop_commands

    friend bool operator==(const MacroState&, const MacroState&) = default;
};

struct MacroMapping {
    std::vector<Shortcut> shortcuts;
    Shortcut shortcut;        // runs the macro
    Shortcut reset_shortcut;  // resets it
    std::vector<MacroState> states;

    friend bool operator==(const MacroMapping&, const MacroMapping&) = default;
};

namespace detail {

// A command's members as written, before its `commandType` is resolved.
struct RawCommand {
    std::string command_type;
    Position position;
    double duration = 0.0;
    Shortcut shortcut;
    ShortcutAction action = ShortcutAction::DownAndUp;
    MacroAimingType aiming_type = MacroAimingType::On;
    double delay = 0.0;
    std::string scene_name;
    std::int32_t level = 0;
};

// A state's loop settings.
struct RawState {
    MacroLoopType loop_type = MacroLoopType::Hold;
    double loop_interval = 0.0;
};

// The three bindings of a macro, decoded together: one fault empties all three.
struct MacroBindings {
    std::vector<Shortcut> shortcuts;
    Shortcut shortcut;
    Shortcut reset_shortcut;
};

}  // namespace detail
}  // namespace vokta::runtime_engine::profile

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::detail::RawCommand> {
    using T = vokta::runtime_engine::profile::detail::RawCommand;
    static constexpr std::string_view name = "Raw";
    static constexpr auto fields = std::tuple{
        field("commandType", &T::command_type).with_default(),
        field("position", &T::position).with_default(),
        field("duration", &T::duration).with_default(),
        field("shortcut", &T::shortcut).with_default(),
        field("action", &T::action).with_default(),
        field("aimingType", &T::aiming_type).with_default(),
        field("delay", &T::delay).with_default(),
        field("sceneName", &T::scene_name).with_default(),
        field("level", &T::level).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::detail::RawState> {
    using T = vokta::runtime_engine::profile::detail::RawState;
    static constexpr std::string_view name = "RawState";
    static constexpr auto fields = std::tuple{
        field("loopType", &T::loop_type).with_default(),
        field("loopInterval", &T::loop_interval).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::detail::MacroBindings> {
    using T = vokta::runtime_engine::profile::detail::MacroBindings;
    static constexpr std::string_view name = "MacroBindings";
    static constexpr auto fields = std::tuple{
        field("shortcuts", &T::shortcuts).with_default(),
        field("shortcut", &T::shortcut).with_default(),
        field("resetShortcut", &T::reset_shortcut).with_default(),
    };
};

namespace vokta::json {

template <class T>
struct Codec;

// Lenient and decode-only: a macro entry's object always gives a mapping.
template <>
struct Codec<runtime_engine::profile::MacroMapping> {
    static Result<runtime_engine::profile::MacroMapping> decode(const Source& source);
};

}  // namespace vokta::json
