#pragma once
// The finger observer that records contact positions into the finger-trail state while trails
// are on; the engine loop publishes that state to the trail stream.
#include <cstdint>
#include <memory>

#include "desktop/runtime_engine/router/engine.hpp"

namespace vokta::runtime_engine::router {

class TrailSink {
public:
    explicit TrailSink(std::shared_ptr<TrailCell> trails) : trails_(std::move(trails)) {}

    void on_down(std::uint32_t slot, double x, double y) { store(slot, x, y, true); }
    void on_move(std::uint32_t slot, double x, double y) { store(slot, x, y, true); }
    // The slot keeps its last position.
    void on_up(std::uint32_t slot, double x, double y) { store(slot, x, y, false); }

private:
    void store(std::uint32_t slot, double x, double y, bool down);

    std::shared_ptr<TrailCell> trails_;
};

}  // namespace vokta::runtime_engine::router
