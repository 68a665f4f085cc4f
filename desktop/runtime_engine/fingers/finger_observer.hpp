#pragma once
// Told of every contact the finger table places, moves or lifts, by slot and in the table's own
// percent coordinates (before the display transform); the finger-trail display listens here.
#include <cstdint>

namespace vokta::runtime_engine::fingers {

class FingerObserver {
public:
    virtual ~FingerObserver() = default;
    virtual void on_down(std::uint32_t slot, double x, double y) = 0;
    virtual void on_move(std::uint32_t slot, double x, double y) = 0;
    virtual void on_up(std::uint32_t slot, double x, double y) = 0;
};

}  // namespace vokta::runtime_engine::fingers
