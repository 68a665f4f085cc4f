#pragma once
// Where each record taken from the engine input queue goes: a key, button or wheel to the
// mappers, passthrough, a cursor tap or nowhere, with the mode and rotate hotkeys; motion into
// the pending batch; events of kinds 0 to 6 to the event steps, kinds 7 to 10 back to the loop.
// Each press remembers its route so that its release follows it whatever changed in between.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/runtime_engine/engine_bridge/engine_input_record.hpp"
#include "desktop/runtime_engine/profile/keycodes.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

// A follow-up event for the engine loop, or none.
std::optional<engine_bridge::EngineInputEvent> route(EngineState& state, engine_bridge::EngineInputRecord record,
                                                     Instant now);

struct ReleaseOutcome {
    std::string_view route;
    HostSend result;
};
ReleaseOutcome route_release(EngineState& state, InputCode code);

// The input's name in the trace: the key name, the table's code text, "scan:0x…" for a key the
// table does not know, "button<index>" for an unknown button.
std::string key_trace_name(const profile::keycodes::RawKey* entry, std::uint16_t code);
std::string button_trace_name(const profile::keycodes::RawButton* entry, std::uint8_t index);

// The rotate hotkey's cycle: portrait, landscapeRight, portraitInverted, landscapeLeft.
ScreenOrientation next_rotation(ScreenOrientation orientation);

}  // namespace vokta::runtime_engine::router
