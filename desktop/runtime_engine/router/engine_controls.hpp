#pragma once
// Bulk operations on relative motion and held input: the pending motion batch and its flush to
// the motion owner (paced by the motion gate, or early as a barrier), the application of an
// engine control with its release by scope, the keyboard and mouse mode toggles, and lifting a
// held cursor tap. Engine thread only.
#include <cstdint>
#include <optional>

#include "desktop/runtime_engine/engine_bridge/engine_control.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_record.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

enum class FlushOutcome : std::uint8_t { barrier, normal, zero_net, cleared };
std::string_view flush_outcome_text(FlushOutcome outcome);

enum class ModeSide : std::uint8_t { keyboard, mouse };

void coalesce_motion(EngineState& state, const engine_bridge::NativeMotionRecord& record, Instant now);
// None when no batch was pending.
std::optional<FlushOutcome> flush_motion(EngineState& state, bool barrier, Instant now);
void apply_control(EngineState& state, const engine_bridge::EngineControl& control, Instant now);
void release_scope(EngineState& state, bool all, Instant now);
void toggle_mode(EngineState& state, ModeSide side);
void release_cursor_tap(EngineState& state);

}  // namespace vokta::runtime_engine::router
