#pragma once
// The process-wide count of placements refused for want of a free contact slot. The engine
// thread adds to it; the finger-drops command reads it from any thread.
#include <cstdint>

namespace vokta::runtime_engine::fingers {

std::uint64_t finger_drops();
// Back to 0 when the engine starts from the stopped state.
void reset_finger_drops();
void count_finger_drop();

}  // namespace vokta::runtime_engine::fingers
