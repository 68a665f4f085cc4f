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

}  // namespace vokta::runtime_engine::router
