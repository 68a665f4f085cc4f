#pragma once
// A free look key hands its parameters to the aiming mapper through the engine's hooks while
// aiming is engaged; it places no contact of its own.
#include <memory>

#include "desktop/runtime_engine/context/mapper_context.hpp"

namespace vokta::runtime_engine::mappers {

inline constexpr double unbounded_radius_px = 10'000'000.0;

struct FreeLookMapper {
    context::FreeLookParams params;
    context::MapperContext context;
    bool shut_down = false;

    void on_key_down() const {
        if (!shut_down && context.aiming_engaged()) {
            context.begin_free_look(params);
        }
    }
    void on_key_up() const {
        if (!shut_down && context.aiming_engaged()) {
            context.end_free_look(params);
        }
    }
};
using FreeLookCell = fingers::BorrowCell<FreeLookMapper>;

}  // namespace vokta::runtime_engine::mappers
