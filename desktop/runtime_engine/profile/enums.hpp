#pragma once
// The enumerations of the mapping profile. Each is held as the index of its spelling (first
// spelling = 0), which is what the mappers switch on; Spellings<E> lists the texts in index order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace vokta::runtime_engine::profile {

enum class TapMode : std::uint8_t { Sync, Interval, SingleOnDown, Single, Long };
enum class RecenterMode : std::uint8_t { Default, Legacy, Nonstop, Stop };
enum class SwipeDirection : std::uint8_t { FixedToFixed, FixedToMouse, MouseToFixed, MouseOffset };
enum class SwipeMode : std::uint8_t { Instant, SwipeThenHold, HoldThenSwipe };
enum class TriggerType : std::uint8_t { Sync, Short, Long };
enum class ShortcutAction : std::uint8_t { Down, Up, DownAndUp };
enum class MacroAimingType : std::uint8_t { On, Off };
enum class MacroLoopType : std::uint8_t { Hold, Release };

template <class E>
struct Spellings;

template <>
struct Spellings<TapMode> {
    static constexpr std::array<std::string_view, 5> names = {"Sync", "Interval", "SingleOnDown", "Single", "Long"};
};
template <>
struct Spellings<RecenterMode> {
    static constexpr std::array<std::string_view, 4> names = {"Default", "Legacy", "Nonstop", "Stop"};
};
template <>
struct Spellings<SwipeDirection> {
    static constexpr std::array<std::string_view, 4> names = {"FixedToFixed", "FixedToMouse", "MouseToFixed",
                                                              "MouseOffset"};
};
template <>
struct Spellings<SwipeMode> {
    static constexpr std::array<std::string_view, 3> names = {"Instant", "SwipeThenHold", "HoldThenSwipe"};
};
template <>
struct Spellings<TriggerType> {
    static constexpr std::array<std::string_view, 3> names = {"Sync", "Short", "Long"};
};
template <>
struct Spellings<ShortcutAction> {
    static constexpr std::array<std::string_view, 3> names = {"Down", "Up", "DownAndUp"};
};
template <>
struct Spellings<MacroAimingType> {
    static constexpr std::array<std::string_view, 2> names = {"On", "Off"};
};
template <>
struct Spellings<MacroLoopType> {
    static constexpr std::array<std::string_view, 2> names = {"Hold", "Release"};
};

// The enumerations written as a member value: a spelling, or an object whose one member is a
// spelling with the value null (enum_codec.hpp decodes them).
template <class E>
concept ProfileEnum = std::is_enum_v<E> && requires { Spellings<E>::names.size(); };

template <ProfileEnum E>
constexpr std::string_view spelling(E value) {
    const auto index = static_cast<std::size_t>(value);
    return index < Spellings<E>::names.size() ? Spellings<E>::names[index] : std::string_view();
}

}  // namespace vokta::runtime_engine::profile
