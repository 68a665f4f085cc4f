#pragma once
// The tap, direction-pad and simple-swipe mapping records, decoded from a mapping entry's own
// object. Every member has a default, so an absent key is never an error.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"
#include "desktop/runtime_engine/profile/mapping_fields.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"

namespace vokta::runtime_engine::profile {

struct TapMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;
    Shortcut shortcut;
    TapMode mode = TapMode::Sync;
    double interval = 0.0;  // ms between the taps of Interval mode
    double duration = 0.0;  // ms one tap holds its contact
    bool sync_release_while_long_press = false;

    friend bool operator==(const TapMapping&, const TapMapping&) = default;
};

// Four direction keys move one contact from the pad's centre toward the held direction.
struct DpadMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;
    double angle = 0.0;
    double radius = 0.0;
    double min_step_size = 0.0;
    double max_step_size = 0.0;
    double frequency = 0.0;
    Shortcut up;
    Shortcut down;
    Shortcut left;
    Shortcut right;
    double release_delay = 0.0;
    bool enable_radius_change = false;
    std::optional<Shortcut> change_radius_shortcut;
    double radius_offset_value = 0.0;
    bool hold_to_change_radius = false;
    bool enable_human_like_movement = false;
    double random_offset = 0.0;
    bool enable_jitter = false;
    double jitter_amplitude = 0.0;
    double jitter_period_ms = 0.0;
    double arc_amplitude_min = 1.0;
    double arc_amplitude_max = 3.0;

    friend bool operator==(const DpadMapping&, const DpadMapping&) = default;
};

struct SimpleSwipeMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;
    Shortcut shortcut;
    SwipeDirection direction = SwipeDirection::FixedToFixed;
    SwipeMode mode = SwipeMode::Instant;
    Position start;
    Position end;
    Position offset;
    double duration = 0.0;

    friend bool operator==(const SimpleSwipeMapping&, const SimpleSwipeMapping&) = default;
};

}  // namespace vokta::runtime_engine::profile

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::TapMapping> {
    using T = vokta::runtime_engine::profile::TapMapping;
    static constexpr std::string_view name = "TapMapping";
    static constexpr auto fields = std::tuple_cat(
        vokta::runtime_engine::profile::detail::bound_head_fields<T>(),
        std::tuple{
            field("mode", &T::mode).with_default(),
            field("interval", &T::interval).with_default(),
            field("duration", &T::duration).with_default(),
            field("syncReleaseWhileLongPress", &T::sync_release_while_long_press).with_default(),
        });
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::DpadMapping> {
    using T = vokta::runtime_engine::profile::DpadMapping;
    static constexpr std::string_view name = "DpadMapping";
    static constexpr auto fields = std::tuple_cat(
        vokta::runtime_engine::profile::detail::head_fields<T>(),
        std::tuple{
            field("angle", &T::angle).with_default(),
            field("radius", &T::radius).with_default(),
            field("minStepSize", &T::min_step_size).with_default(),
            field("maxStepSize", &T::max_step_size).with_default(),
            field("frequency", &T::frequency).with_default(),
            field("up", &T::up).with_default(),
            field("down", &T::down).with_default(),
            field("left", &T::left).with_default(),
            field("right", &T::right).with_default(),
            field("releaseDelay", &T::release_delay).with_default(),
            field("enableRadiusChange", &T::enable_radius_change).with_default(),
            field("changeRadiusShortcut", &T::change_radius_shortcut),
            field("radiusOffsetValue", &T::radius_offset_value).with_default(),
            field("holdToChangeRadius", &T::hold_to_change_radius).with_default(),
            field("enableHumanLikeMovement", &T::enable_human_like_movement).with_default(),
            field("randomOffset", &T::random_offset).with_default(),
            field("enableJitter", &T::enable_jitter).with_default(),
            field("jitterAmplitude", &T::jitter_amplitude).with_default(),
            field("jitterPeriodMs", &T::jitter_period_ms).with_default(),
            field("arcAmplitudeMin", &T::arc_amplitude_min).with_default(),
            field("arcAmplitudeMax", &T::arc_amplitude_max).with_default(),
        });
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::SimpleSwipeMapping> {
    using T = vokta::runtime_engine::profile::SimpleSwipeMapping;
    static constexpr std::string_view name = "SimpleSwipeMapping";
    static constexpr auto fields = std::tuple_cat(vokta::runtime_engine::profile::detail::bound_head_fields<T>(),
                                                  std::tuple{
                                                      field("direction", &T::direction).with_default(),
                                                      field("mode", &T::mode).with_default(),
                                                      field("start", &T::start).with_default(),
                                                      field("end", &T::end).with_default(),
                                                      field("offset", &T::offset).with_default(),
                                                      field("duration", &T::duration).with_default(),
                                                  });
};
