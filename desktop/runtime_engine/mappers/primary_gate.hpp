#pragma once
// Taps, swipes and macros bound to the bare primary button act only while aiming is engaged, so
// a plain click stays the cursor's.
#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/rt/trigger.hpp"

namespace vokta::runtime_engine::mappers {

inline bool primary_button_gate(const context::MapperContext& context, const rt::KeyEvent& event) {
    if (event.key_name != "BUTTON_PRIMARY" || !event.modifier.empty()) {
        return true;
    }
    return context.aiming_engaged();
}

}  // namespace vokta::runtime_engine::mappers
