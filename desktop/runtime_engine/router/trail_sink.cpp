#include "desktop/runtime_engine/router/trail_sink.hpp"

namespace vokta::runtime_engine::router {

void TrailSink::store(std::uint32_t slot, double x, double y, bool down) {
    if (slot >= fingers::slot_count) {
        return;
    }
    if (auto trails = trails_->try_borrow()) {
        trails->slots.at(slot) = TrailSlot{x, y, down, true};
        trails->changed = true;
    }
}

void set_trails(const Engine& engine, bool on) {
    if (auto trails = engine.trails->try_borrow()) {
        trails->enabled = on;
        trails->changed = false;
        trails->last_publish.reset();
        trails->slots.fill(TrailSlot{});
    }
    if (auto table = engine.core->fingers()->try_borrow()) {
        table->set_observer(on ? std::make_shared<TrailSink>(engine.trails) : nullptr);
    }
}

}  // namespace vokta::runtime_engine::router
