#pragma once
// The finger observer that records contact positions into the finger-trail state while trails
// are on; the engine loop publishes that state to the trail stream.
#include <cstdint>
#include <memory>

#include "desktop/runtime_engine/fingers/finger_observer.hpp"
#include "desktop/runtime_engine/router/engine.hpp"

namespace vokta::runtime_engine::router {

class TrailSink final : public fingers::FingerObserver {
public:
    explicit TrailSink(std::shared_ptr<TrailCell> trails) : trails_(std::move(trails)) {}

    void on_down(std::uint32_t slot, double x, double y) override { store(slot, x, y, true); }
    void on_move(std::uint32_t slot, double x, double y) override { store(slot, x, y, true); }
    // The slot keeps its last position.
    void on_up(std::uint32_t slot, double x, double y) override { store(slot, x, y, false); }

private:
    void store(std::uint32_t slot, double x, double y, bool down);

    std::shared_ptr<TrailCell> trails_;
};

// The trails switch: the trail state starts afresh, and a sink over it is installed in the core's
// finger table while trails are on.
void set_trails(const Engine& engine, bool on);

}  // namespace vokta::runtime_engine::router
