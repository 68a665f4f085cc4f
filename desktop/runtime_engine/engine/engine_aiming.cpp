// The aiming mappers' side of the engine: the hooks through which macros, free look and recoil
// reach the current aiming mapper, mouse motion entry, and aiming across a scene switch.
#include <utility>

#include "desktop/runtime_engine/engine/engine.hpp"

namespace vokta::runtime_engine::engine {

namespace {

// A hook body over a weakly held aiming mapper: nothing once it is gone or while it is busy.
template <class Step>
auto on_aiming(const std::shared_ptr<mappers::AimingCell>& aiming, Step step) {
    return [weak = std::weak_ptr<mappers::AimingCell>(aiming), step = std::move(step)](auto&&... args) {
        if (const std::shared_ptr<mappers::AimingCell> cell = weak.lock()) {
            if (mappers::AimingCell::Borrow mapper = cell->try_borrow()) {
                step(*mapper, std::forward<decltype(args)>(args)...);
            }
        }
    };
}

}  // namespace

void Engine::install_aiming_hooks(const std::shared_ptr<mappers::AimingCell>& aiming) {
    hooks_->aiming_active.install([flag = std::weak_ptr<bool>(aiming_flag_)] {
        const std::shared_ptr<bool> value = flag.lock();
        return value && *value;
    });
    hooks_->set_aiming_mode.install(
        on_aiming(aiming, [](mappers::AimingMapper& m, bool on, const std::optional<context::PixelPoint>& park) {
            if (on) {
                m.activate();
            } else {
                m.deactivate(park);
            }
        }));
    hooks_->begin_free_look.install(
        on_aiming(aiming, [](mappers::AimingMapper& m, const context::FreeLookParams& p) { m.begin_free_look(p); }));
    hooks_->end_free_look.install(
        on_aiming(aiming, [](mappers::AimingMapper& m, const context::FreeLookParams& p) { m.end_free_look(p); }));
    hooks_->start_recoil.install(
        on_aiming(aiming, [](mappers::AimingMapper& m, const context::RecoilParams& r) { m.set_recoil(r); }));
    hooks_->stop_recoil.install(on_aiming(aiming, [](mappers::AimingMapper& m) { m.stop_recoil(); }));
}

void Engine::motion(double dx, double dy) {
    // One mapper at a time, so the state is not borrowed while a mapper runs and no list is
    // copied on this path, which runs for every motion batch.
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<mappers::AimingCell> cell;
        {
            StateCell::Borrow state = state_.try_borrow();
            if (!state || i >= state->aiming_mappers.size()) {
                return;
            }
            cell = state->aiming_mappers[i];
        }
        if (mappers::AimingCell::Borrow mapper = cell->try_borrow()) {
            mapper->on_motion(dx, dy);
        }
    }
}

void Engine::carry_aiming_over() {
    std::shared_ptr<mappers::AimingCell> aiming;
    if (StateCell::Borrow state = state_.try_borrow()) {
        aiming = state->aiming;
    }
    if (aiming) {
        if (mappers::AimingCell::Borrow mapper = aiming->try_borrow()) {
            mapper->activate();
            return;
        }
    }
    *aiming_flag_ = false;
    notify_aiming(false);
}

}  // namespace vokta::runtime_engine::engine
