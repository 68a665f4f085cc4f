#pragma once
// The four operations every mapper answers, dispatched by kind over a shared, borrow-checked
// mapper: a mapper already borrowed (re-entered through a hook or callback) is skipped.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "desktop/runtime_engine/mappers/aiming.hpp"
#include "desktop/runtime_engine/mappers/dpad.hpp"
#include "desktop/runtime_engine/mappers/free_look.hpp"
#include "desktop/runtime_engine/mappers/macro.hpp"
#include "desktop/runtime_engine/mappers/recoil.hpp"
#include "desktop/runtime_engine/mappers/simple_swipe.hpp"
#include "desktop/runtime_engine/mappers/tap.hpp"
#include "desktop/runtime_engine/profile/mapping.hpp"
#include "desktop/runtime_engine/rt/trigger.hpp"

namespace vokta::runtime_engine::mappers {

using profile::MapperKind;
// In MapperKind order.
using MapperHandle = std::variant<std::shared_ptr<TapCell>, std::shared_ptr<DpadCell>, std::shared_ptr<AimingCell>,
                                  std::shared_ptr<FreeLookCell>, std::shared_ptr<SimpleSwipeCell>,
                                  std::shared_ptr<MacroCell>, std::shared_ptr<RecoilCell>>;

enum class Device : std::uint8_t { keyboard, mouse };

// Names beginning "BUTTON_" are the mouse's; every other name, the empty one too, the keyboard's.
bool is_button_name(std::string_view key_name);

struct MapperBinding {
    MapperKind kind = MapperKind::Tap;
    MapperHandle mapper;
    std::shared_ptr<rt::TriggerCell> trigger;
    Device device = Device::keyboard;
};

void dispatch_key_down(const MapperHandle& mapper, const rt::KeyEvent& event);
void dispatch_key_up(const MapperHandle& mapper, const rt::KeyEvent& event);
void dispatch_reset(const MapperHandle& mapper);
void dispatch_shutdown(const MapperHandle& mapper);

}  // namespace vokta::runtime_engine::mappers
