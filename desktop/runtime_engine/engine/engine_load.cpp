// Loading a profile payload, switching to another scene of it, and emptying the engine.
#include <algorithm>
#include <utility>

#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/fingers/release_guard.hpp"

namespace vokta::runtime_engine::engine {

namespace {

constexpr double default_width = 1080;
constexpr double default_height = 1920;

bool targets_ios(const std::optional<profile::EngineGlobalSettings>& global) {
    return global.has_value() && global->target_platform.has_value() && *global->target_platform == "ios";
}

const profile::Scene* choose_scene(const profile::EngineLoadPayload& payload) {
    const std::vector<profile::Scene>& scenes = payload.config.scenes;
    if (scenes.empty()) {
        return nullptr;
    }
    if (payload.active_scene_id) {
        const auto found = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const profile::Scene& s) { return s.id == *payload.active_scene_id; });
        if (found != scenes.end()) {
            return &*found;
        }
    }
    return &scenes.front();
}

}  // namespace

void Engine::reset_handler(bool completely) {
    if (auto handler = handler_->try_borrow()) {
        if (completely) {
            handler->clear();
        } else {
            handler->reset();
        }
    }
}

void Engine::lift_everything() {
    if (auto table = fingers_->try_borrow()) {
        table->release_all();
    }
}

void Engine::set_random_offset(const profile::Scene& scene) {
    std::optional<profile::EngineGlobalSettings> global;
    if (StateCell::Borrow state = state_.try_borrow(); state && state->payload) {
        global = state->payload->global_settings;
    }
    const profile::RandomOffset offset = profile::effective_random_offset(scene, global);
    if (auto cell = random_offset_->try_borrow()) {
        *cell = context::RandomOffsetState{offset.amount, offset.enabled};
    }
}

void Engine::load(const profile::EngineLoadPayload& payload) {
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    drop_mappers();
    reset_handler(false);
    lift_everything();
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->held_keys.clear();
        state->held_buttons.clear();
    }
    guard.finish();

    const double width = payload.device_width.value_or(default_width);
    const double height = payload.device_height.value_or(default_height);
    if (auto table = fingers_->try_borrow()) {
        table->set_ios_mode(targets_ios(payload.global_settings));
    }
    const profile::Scene* scene = choose_scene(payload);
    std::optional<profile::Scene> chosen;
    if (scene != nullptr) {
        chosen = *scene;
    }
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->width = width;
        state->height = height;
        state->short_side = std::min(width, height);
        state->payload = payload;
        state->scene.reset();
        if (chosen) {
            state->scene = chosen->name;
        }
    }
    if (!chosen) {
        publish_bound_keys();
        return;
    }
    set_random_offset(*chosen);
    build_mappers(chosen->mappings);
}

void Engine::switch_scene(const std::string& name) {
    std::optional<profile::Scene> scene;
    {
        StateCell::Borrow state = state_.try_borrow();
        if (!state || !state->payload || state->scene == name) {
            return;
        }
        const std::vector<profile::Scene>& scenes = state->payload->config.scenes;
        const auto found = std::find_if(scenes.begin(), scenes.end(),
                                        [&](const profile::Scene& s) { return s.name == name; });
        if (found == scenes.end()) {
            return;
        }
        scene = *found;
        state->scene = name;
    }
    const bool was_aiming = *aiming_flag_;
    std::vector<MapperBinding> taken = take_mappers();
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    shutdown_bindings(taken);
    reset_handler(false);
    lift_everything();
    guard.finish();

    set_random_offset(*scene);
    build_mappers(scene->mappings);
    if (was_aiming) {
        carry_aiming_over();
    }
}

void Engine::unload() {
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    drop_mappers();
    reset_handler(true);
    lift_everything();
    guard.finish();
}

std::optional<json::Value> Engine::loaded_json() const {
    std::optional<json::Value> out;
    if (StateCell::Borrow state = state_.try_borrow()) {
        out = state->loaded_json;
    }
    return out;
}

void Engine::set_loaded_json(json::Value value) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->loaded_json = std::move(value);
    }
}

}  // namespace vokta::runtime_engine::engine
