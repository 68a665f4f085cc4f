#pragma once
// Turns the phone's report of its display rotation and size into the engine's orientation,
// learning whether the panel is naturally landscape; every decision is traced as "session_rot".
#include <cstdint>

#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

void apply_surface_rotation(EngineState& state, std::int32_t rotation, double width, double height);

}  // namespace vokta::runtime_engine::router
