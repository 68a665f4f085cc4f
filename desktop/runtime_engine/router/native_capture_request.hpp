#pragma once
// The engine side of the native mouse capture: takes what the core's UI hooks left in the UI
// cell, decides who owns relative motion (rebuilding the motion gate on a change), and hands the
// native input worker a new capture specification when mode or clip differ from the last one
// requested. Engine thread only.
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

void sync_native_capture(EngineState& state, Instant now);

// Who should receive relative motion in the current state.
MotionOwner wanted_motion_owner(const EngineState& state);

}  // namespace vokta::runtime_engine::router
