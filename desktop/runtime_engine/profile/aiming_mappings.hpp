#pragma once
// The aiming, free-look and recoil mapping records: the mappings that work with the mouse-driven
// aiming contact. Aiming and free look default every member to zero, false or empty; recoil has
// defaults of its own, which apply only to absent keys.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"
#include "desktop/runtime_engine/profile/mapping_fields.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"

namespace vokta::runtime_engine::profile {

struct AimingMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;  // rest point of the aiming contact
    Shortcut shortcut;
    double radius = 0.0;  // counts only with has_boundary
    bool has_boundary = false;
    Position sensitivity;  // motion factors, x and y
    RecenterMode recenter_mode = RecenterMode::Default;
    double recenter_delay = 0.0;
    bool auto_release = false;
    double auto_release_delay = 0.0;

    friend bool operator==(const AimingMapping&, const AimingMapping&) = default;
};

// The first nine members of AimingMapping, then the waits around entering and leaving free look.
struct FreeLookMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;
    Shortcut shortcut;
    double radius = 0.0;
    bool has_boundary = false;
    Position sensitivity;
    RecenterMode recenter_mode = RecenterMode::Default;
    double recenter_delay = 0.0;
    double enter_delay = 0.0;
    double exit_delay = 0.0;

    friend bool operator==(const FreeLookMapping&, const FreeLookMapping&) = default;
};

struct RecoilMapping {
    std::string id;
    std::vector<Shortcut> shortcuts;
    Position position;
    Shortcut shortcut;       // steps to the next level
    Shortcut fire_shortcut;  // drifts the aiming contact while held
    std::vector<std::int32_t> levels{1};
    std::vector<std::int32_t> frequencies{15};
    std::int32_t frequency = 15;  // for levels beyond `frequencies`
    bool enable_shake = true;
    bool override_sensitivity = false;
    Position sensitivity{1.0, 1.0};
    bool enable_scroll_change_level = true;

    friend bool operator==(const RecoilMapping&, const RecoilMapping&) = default;
};

}  // namespace vokta::runtime_engine::profile

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::AimingMapping> {
    using T = vokta::runtime_engine::profile::AimingMapping;
    static constexpr std::string_view name = "AimingMapping";
    static constexpr auto fields = std::tuple_cat(vokta::runtime_engine::profile::detail::aiming_area_fields<T>(),
                                                  std::tuple{
                                                      field("autoRelease", &T::auto_release).with_default(),
                                                      field("autoReleaseDelay", &T::auto_release_delay).with_default(),
                                                  });
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::FreeLookMapping> {
    using T = vokta::runtime_engine::profile::FreeLookMapping;
    static constexpr std::string_view name = "FreeLookMapping";
    static constexpr auto fields = std::tuple_cat(vokta::runtime_engine::profile::detail::aiming_area_fields<T>(),
                                                  std::tuple{
                                                      field("enterDelay", &T::enter_delay).with_default(),
                                                      field("exitDelay", &T::exit_delay).with_default(),
                                                  });
};

template <>
struct vokta::json::Record<vokta::runtime_engine::profile::RecoilMapping> {
    using T = vokta::runtime_engine::profile::RecoilMapping;
    static constexpr std::string_view name = "RecoilMapping";
    static constexpr auto fields = std::tuple_cat(
        vokta::runtime_engine::profile::detail::bound_head_fields<T>(),
        std::tuple{
            field("fireShortcut", &T::fire_shortcut).with_default(),
            field("levels", &T::levels).with_default(),
            field("frequencies", &T::frequencies).with_default(),
            field("frequency", &T::frequency).with_default(),
            field("enableShake", &T::enable_shake).with_default(),
            field("overrideSensitivity", &T::override_sensitivity).with_default(),
            field("sensitivity", &T::sensitivity).with_default(),
            field("enableScrollChangeLevel", &T::enable_scroll_change_level).with_default(),
        });
};
