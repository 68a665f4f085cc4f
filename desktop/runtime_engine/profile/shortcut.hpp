#pragma once
// Key bindings and screen points of the mapping profile, and the text under which a binding is
// registered and a key event is looked up.
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"

namespace vokta::runtime_engine::profile {

// A key or button by its key-table name, optionally with a modifier key or as a two-key chord.
// An empty key name stands for no binding.
struct Shortcut {
    std::string key_name;
    std::string modifier;
    bool is_simultaneous = false;
    TriggerType trigger_type = TriggerType::Sync;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// A point in percent of the phone screen (x of its width, y of its height); also used for
// per-axis pairs such as sensitivities and offsets.
struct Position {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Position&, const Position&) = default;
};

// "A&B" for a chord (the byte-wise smaller name first), "M+K" for a modifier binding, else "K".
// The trigger type does not take part.
std::string shortcut_id(std::string_view key_name, std::string_view modifier, bool is_simultaneous);
std::string shortcut_id(const Shortcut& shortcut);

}  // namespace vokta::runtime_engine::profile

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::Shortcut> {
    using T = vokta::runtime_engine::profile::Shortcut;
    static constexpr std::string_view name = "Shortcut";
    static constexpr auto fields = std::tuple{
        field("keyName", &T::key_name).with_default(),
        field("modifier", &T::modifier).with_default(),
        field("isSimultaneous", &T::is_simultaneous).with_default(),
        field("triggerType", &T::trigger_type).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::Position> {
    using T = vokta::runtime_engine::profile::Position;
    static constexpr std::string_view name = "Position";
    static constexpr auto fields = std::tuple{
        field("x", &T::x).with_default(),
        field("y", &T::y).with_default(),
    };
};
