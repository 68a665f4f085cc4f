#pragma once
// The engine events of kinds 0 to 6 applied on the engine thread, in queue order with the input:
// configuration load, capture frame, display transform and forced orientation, surface
// rotation, display output gate, topology release and the capture state of the native input
// worker.
#include "desktop/runtime_engine/engine_bridge/engine_input_event.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

void apply_event(EngineState& state, engine_bridge::EngineInputEvent event, Instant now);

}  // namespace vokta::runtime_engine::router
