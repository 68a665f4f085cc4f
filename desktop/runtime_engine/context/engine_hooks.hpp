#pragma once
// The thirteen callbacks through which mappers reach back into the engine, shared by every
// mapper context. Each captures its target weakly, so a dropped engine or mapper leaves it inert.
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/runtime_engine/context/hook_slot.hpp"
#include "desktop/runtime_engine/profile/enums.hpp"
#include "desktop/runtime_engine/rt/trigger.hpp"

namespace vokta::runtime_engine::context {

struct PixelPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// A free look mapping with its centre and boundary already in device pixels.
struct FreeLookParams {
    PixelPoint centre;
    PixelPoint sensitivity;
    double radius_px = 0;
    double recenter_delay = 0;
    double enter_delay = 0;
    double exit_delay = 0;
    profile::RecenterMode recenter_mode = profile::RecenterMode::Default;
    bool has_boundary = false;
    friend bool operator==(const FreeLookParams&, const FreeLookParams&) = default;
};

struct RecoilParams {
    bool override_sensitivity = false;
    PixelPoint sensitivity;
    double strength = 0;   // pixels added to y on every step
    double period_ms = 0;  // 1000 / clamp(frequency, 1, 240)
    bool shake = false;
    friend bool operator==(const RecoilParams&, const RecoilParams&) = default;
};

struct RecoilLevel {
    std::uint32_t index = 0;
    std::uint32_t size = 0;
    std::int32_t level = 0;
    std::int32_t frequency = 0;
    friend bool operator==(const RecoilLevel&, const RecoilLevel&) = default;
};

struct EngineHooks {
    HookSlot<void(const rt::KeyEvent&, bool)> route_shortcut;              // 0
    HookSlot<void(const std::string&)> switch_scene;                       // 1
    HookSlot<void(bool)> aiming_state_changed;                             // 2
    HookSlot<bool()> aiming_active;                                        // 3
    HookSlot<void(bool, std::optional<PixelPoint>)> set_aiming_mode;       // 4
    HookSlot<void(double, double)> pointer_parked;                         // 5
    HookSlot<void(bool, double, double)> ruzadi_pointer;                   // 6
    HookSlot<void(const FreeLookParams&)> begin_free_look;                 // 7
    HookSlot<void(const FreeLookParams&)> end_free_look;                   // 8
    HookSlot<void(const RecoilParams&)> start_recoil;                      // 9
    HookSlot<void()> stop_recoil;                                          // 10
    HookSlot<void(std::int32_t)> set_recoil_level;                         // 11
    HookSlot<void(const RecoilLevel&)> recoil_level_changed;               // 12
};

}  // namespace vokta::runtime_engine::context
