#include "desktop/runtime_engine/engine/engine.hpp"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"
#include "desktop/runtime_engine/fingers/finger_switches.hpp"
#include "desktop/runtime_engine/fingers/release_guard.hpp"
#include "desktop/runtime_engine/pointer_cell/pointer_cell.hpp"

namespace vokta::runtime_engine::engine {

namespace {

constexpr std::string_view log_target = "vokta_lib::runtime_engine::engine";

using profile::MapperKind;

double pixels(double percent, double side) { return std::trunc(percent * side / 100.0); }

Device device_of(std::string_view key_name) {
    return mappers::is_button_name(key_name) ? Device::mouse : Device::keyboard;
}

}  // namespace

json::Value recoil_level_json(const std::optional<RecoilLevel>& level) {
    if (!level) {
        return nullptr;
    }
    json::Value out = json::Value::object();
    out["index"] = level->index;
    out["size"] = level->size;
    out["level"] = level->level;
    out["frequency"] = level->frequency;
    return out;
}

Engine::Engine(std::shared_ptr<rt::Rt> rt, std::shared_ptr<engine_bridge::TouchOutputSink> sink,
               fingers::FingerTableOptions table_options)
    : rt_(std::move(rt)),
      fingers_(std::make_shared<fingers::FingerCell>(std::move(sink), table_options)),
      random_offset_(std::make_shared<context::RandomOffsetCell>()),
      pointer_(std::make_shared<context::PointerPositionCell>(context::PixelPoint{50, 50})),
      hooks_(std::make_shared<context::EngineHooks>()),
      aiming_high_slots_(table_options.aiming_high_slots.has_value() ? *table_options.aiming_high_slots
                                                                     : fingers::aiming_high_slots()) {}

std::shared_ptr<Engine> Engine::create(std::shared_ptr<rt::Rt> rt, std::shared_ptr<engine_bridge::TouchOutputSink> sink,
                                       fingers::FingerTableOptions table_options) {
    auto engine = std::make_shared<Engine>(rt, std::move(sink), table_options);
    const std::weak_ptr<Engine> weak = engine;
    engine->handler_ = InputEventHandler::create(
        [weak](const std::string& id) {
            const std::shared_ptr<Engine> self = weak.lock();
            if (!self) {
                return false;
            }
            StateCell::Borrow state = self->state_.try_borrow();
            return state && state->bindings.contains(id);
        },
        [weak](const rt::KeyEvent& event, bool down) {
            if (const std::shared_ptr<Engine> self = weak.lock()) {
                self->route_shortcut(event, down);
            }
        },
        rt);
    engine->install_engine_hooks();
    return engine;
}

void Engine::install_engine_hooks() {
    const std::weak_ptr<Engine> weak = weak_from_this();
    hooks_->route_shortcut.install([weak](const rt::KeyEvent& event, bool down) {
        if (const auto self = weak.lock()) {
            self->route_shortcut(event, down);
        }
    });
    hooks_->switch_scene.install([weak](const std::string& name) {
        if (const auto self = weak.lock()) {
            self->switch_scene(name);
        }
    });
    hooks_->aiming_state_changed.install([weak](bool active) {
        if (const auto self = weak.lock()) {
            *self->aiming_flag_ = active;
            self->notify_aiming(active);
        }
    });
    hooks_->pointer_parked.install([weak](double x, double y) {
        if (const auto self = weak.lock()) {
            self->pointer_parked(x, y);
        } else {
            mapping_pointer_mailbox().post(x, y);
        }
    });
    hooks_->recoil_level_changed.install([weak](const RecoilLevel& level) {
        if (const auto self = weak.lock()) {
            self->notify_recoil(level);
        }
    });
}

void Engine::store_pointer(double x, double y) {
    if (auto cell = pointer_->try_borrow()) {
        *cell = context::PixelPoint{x, y};
    }
    pointer_cell::publish_pointer(x, y);
}

void Engine::pointer_parked(double x, double y) {
    store_pointer(x, y);
    std::shared_ptr<PointerListener> listener;
    if (StateCell::Borrow state = state_.try_borrow()) {
        listener = state->pointer_listener;
    }
    if (listener) {
        (*listener)(x, y);
    } else {
        mapping_pointer_mailbox().post(x, y);
    }
}

void Engine::notify_aiming(bool active) {
    std::shared_ptr<AimingListener> listener;
    if (StateCell::Borrow state = state_.try_borrow()) {
        listener = state->aiming_listener;
    }
    if (listener) {
        (*listener)(active);
    }
}

void Engine::notify_recoil(const std::optional<RecoilLevel>& level) {
    std::shared_ptr<RecoilListener> listener;
    if (StateCell::Borrow state = state_.try_borrow()) {
        listener = state->recoil_listener;
    }
    if (listener) {
        (*listener)(level);
    }
}

std::optional<RecoilLevel> Engine::current_recoil_level() const {
    std::shared_ptr<mappers::RecoilCell> recoil;
    if (StateCell::Borrow state = state_.try_borrow()) {
        recoil = state->recoil;
    }
    std::optional<RecoilLevel> level;
    if (recoil) {
        if (auto mapper = recoil->try_borrow()) {
            level = mapper->level();
        }
    }
    return level;
}

void Engine::set_aiming_listener(AimingListener listener) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->aiming_listener = std::make_shared<AimingListener>(std::move(listener));
    }
}

void Engine::set_recoil_listener(std::optional<RecoilListener> listener) {
    const bool given = listener.has_value();
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->recoil_listener = given ? std::make_shared<RecoilListener>(std::move(*listener)) : nullptr;
    }
    if (given) {
        notify_recoil(current_recoil_level());
    }
}

void Engine::set_pointer_listener(std::optional<PointerListener> listener) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->pointer_listener = listener ? std::make_shared<PointerListener>(std::move(*listener)) : nullptr;
    }
}

void Engine::set_trace_recorder(std::shared_ptr<context::IoTraceRecorder> recorder) {
    if (StateCell::Borrow state = state_.try_borrow()) {
        state->trace = std::move(recorder);
    }
}

context::RandomOffsetState Engine::random_offset() const {
    context::RandomOffsetState out;
    if (auto cell = random_offset_->try_borrow()) {
        out = *cell;
    }
    return out;
}

context::PixelPoint Engine::pointer() const {
    context::PixelPoint out{50, 50};
    if (auto cell = pointer_->try_borrow()) {
        out = *cell;
    }
    return out;
}

Engine::Snapshot Engine::snapshot() const {
    Snapshot out;
    if (StateCell::Borrow state = state_.try_borrow()) {
        out.mappers = state->mappers;
        out.bindings = state->bindings;
        out.held_keys = state->held_keys;
        out.held_buttons = state->held_buttons;
        out.scene = state->scene;
        out.width = state->width;
        out.height = state->height;
        out.short_side = state->short_side;
        out.next_mapper_id = state->next_mapper_id;
        out.aiming_mappers = state->aiming_mappers;
    }
    out.recoil = current_recoil_level();
    return out;
}

void Engine::build_mappers(const std::vector<json::Value>& entries) {
    if (auto table = fingers_->try_borrow()) {
        table->reset_reservations();
    }
    const std::vector<profile::Mapping> mappings = profile::Mapping::decode_list(entries);
    const std::weak_ptr<context::EngineHooks> weak_hooks = hooks_;
    const auto register_owner = [this](std::uint64_t id, fingers::SlotPolicy policy) {
        if (auto table = fingers_->try_borrow()) {
            table->register_owner(id, policy);
        }
    };
    for (const profile::Mapping& mapping : mappings) {
        context::MapperContext context;
        context.rt = rt_;
        context.fingers = fingers_;
        context.random_offset = random_offset_;
        context.pointer = pointer_;
        context.hooks = hooks_;
        std::uint64_t id = 0;
        {
            StateCell::Borrow state = state_.try_borrow();
            if (!state) {
                return;
            }
            id = state->next_mapper_id++;
            context.width = state->width;
            context.height = state->height;
            context.short_side = state->short_side;
            context.trace_recorder = state->trace;
        }
        const MapperKind kind = mapping.kind();
        MapperBinding binding{kind, {}, nullptr, Device::keyboard};
        std::vector<profile::Shortcut> shortcuts;
        std::shared_ptr<mappers::RecoilCell> new_recoil;
        std::shared_ptr<mappers::AimingCell> new_aiming;
        if (const auto* tap = std::get_if<profile::TapMapping>(&mapping.record)) {
            register_owner(id, fingers::SlotPolicy::free);
            binding.mapper = mappers::TapMapper::create(*tap, context, id, pixels(tap->position.x, context.width),
                                                        pixels(tap->position.y, context.height));
            binding.device = device_of(tap->shortcut.key_name);
            shortcuts = tap->shortcuts;
        } else if (const auto* aim = std::get_if<profile::AimingMapping>(&mapping.record)) {
            pin_aiming_pair(context, id);
            new_aiming = mappers::AimingMapper::create(*aim, context, id);
            install_aiming_hooks(new_aiming);
            binding.mapper = new_aiming;
            binding.device = Device::mouse;
            shortcuts = aim->shortcuts;
        } else if (const auto* look = std::get_if<profile::FreeLookMapping>(&mapping.record)) {
            context::FreeLookParams params;
            params.centre = {pixels(look->position.x, context.width), pixels(look->position.y, context.height)};
            params.sensitivity = {look->sensitivity.x, look->sensitivity.y};
            params.radius_px = look->has_boundary ? std::trunc(context.short_side * look->radius / 100.0)
                                                  : mappers::unbounded_radius_px;
            params.recenter_delay = look->recenter_delay;
            params.enter_delay = look->enter_delay;
            params.exit_delay = look->exit_delay;
            params.recenter_mode = look->recenter_mode;
            params.has_boundary = look->has_boundary;
            binding.mapper = std::make_shared<mappers::FreeLookCell>(mappers::FreeLookMapper{params, context});
            binding.device = Device::mouse;
            shortcuts = look->shortcuts;
        } else if (const auto* recoil = std::get_if<profile::RecoilMapping>(&mapping.record)) {
            new_recoil = std::make_shared<mappers::RecoilCell>(*recoil, context);
            const RecoilLevel first = new_recoil->try_borrow()->level();
            hooks_->recoil_level_changed.call(first);
            const std::weak_ptr<mappers::RecoilCell> weak_recoil = new_recoil;
            hooks_->set_recoil_level.install([weak_recoil, weak_hooks](std::int32_t index) {
                const auto cell = weak_recoil.lock();
                const auto hooks = weak_hooks.lock();
                if (!cell || !hooks) {
                    return;
                }
                std::optional<RecoilLevel> level;
                if (auto mapper = cell->try_borrow()) {
                    level = mapper->set_index(index);
                }
                if (level) {
                    hooks->recoil_level_changed.call(*level);
                }
            });
            binding.mapper = new_recoil;
            binding.device = device_of(recoil->shortcut.key_name);
            shortcuts = recoil->shortcuts;
        } else if (const auto* dpad = std::get_if<profile::DpadMapping>(&mapping.record)) {
            register_owner(id, fingers::SlotPolicy::sticky);
            binding.mapper = mappers::DpadMapper::create(*dpad, context, id);
            binding.device = device_of(dpad->up.key_name);
            shortcuts = dpad->shortcuts;
        } else if (const auto* swipe = std::get_if<profile::SimpleSwipeMapping>(&mapping.record)) {
            register_owner(id, fingers::SlotPolicy::free);
            binding.mapper = mappers::SimpleSwipeMapper::create(*swipe, context, id);
            binding.device = device_of(swipe->shortcut.key_name);
            shortcuts = swipe->shortcuts;
        } else if (const auto* macro = std::get_if<profile::MacroMapping>(&mapping.record)) {
            register_owner(id, fingers::SlotPolicy::free);
            binding.mapper = mappers::MacroMapper::create(*macro, context, id);
            binding.device = device_of(macro->shortcut.key_name);
            shortcuts = macro->shortcuts;
        }
        // Swipes, macros and recoil take their keys through a trigger; the other kinds are
        // dispatched straight from the binding.
        const bool triggered = kind == MapperKind::SimpleSwipe || kind == MapperKind::Macro ||
                               kind == MapperKind::Recoil;
        if (triggered && !shortcuts.empty()) {
            const mappers::MapperHandle handle = binding.mapper;
            binding.trigger = rt::Trigger::register_shortcuts(
                shortcuts,
                [handle](const profile::Shortcut& spec, bool pressed) {
                    if (pressed) {
                        mappers::dispatch_key_down(handle, rt::event_of(spec));
                    } else {
                        mappers::dispatch_key_up(handle, rt::event_of(spec));
                    }
                },
                rt_);
        }
        StateCell::Borrow state = state_.try_borrow();
        if (!state) {
            return;
        }
        if (new_recoil) {
            state->recoil = new_recoil;
        }
        if (new_aiming) {
            state->aiming = new_aiming;
            state->aiming_mappers.push_back(new_aiming);
        }
        for (const profile::Shortcut& shortcut : shortcuts) {
            state->bindings[profile::shortcut_id(shortcut)].push_back(binding);
        }
        state->mappers.push_back(binding);
        state->mapper_shortcuts.push_back(std::move(shortcuts));
    }
    publish_bound_keys();
    bool has_listener = false;
    if (StateCell::Borrow state = state_.try_borrow()) {
        has_listener = state->recoil_listener != nullptr;
    }
    if (has_listener) {
        notify_recoil(current_recoil_level());
    }
}

void Engine::pin_aiming_pair(const context::MapperContext& context, std::uint64_t owner) {
    std::uint32_t got = 0;
    json::Value slots = json::Value::array();
    if (auto table = fingers_->try_borrow()) {
        table->register_owner(owner, fingers::SlotPolicy::pinned);
        got = table->pin_pair(owner);
        for (std::size_t step = 0; step < fingers::slot_count; ++step) {
            const std::size_t i = aiming_high_slots_ ? fingers::slot_count - 1 - step : step;
            const fingers::SlotReservation& reservation = table->reservation(i);
            if (reservation.state == fingers::ReservationState::held && reservation.owner == owner) {
                slots.push_back(i);
            }
        }
    }
    if (got < 2) {
        VOKTA_LOG_WARN(log_target, "aiming could not pin a full contact-slot pair",
                       {"got", static_cast<std::uint64_t>(got)}, {"want", std::uint64_t{2}});
    }
    if (context.tracing()) {
        context.trace("slot_reservation", owner,
                      json::Value{{"mapping", "Aiming"}, {"tier", "Pinned"}, {"slots", std::move(slots)}});
    }
}

void Engine::publish_bound_keys() {
    std::vector<profile::Shortcut> all;
    if (StateCell::Borrow state = state_.try_borrow()) {
        for (const auto& list : state->mapper_shortcuts) {
            all.insert(all.end(), list.begin(), list.end());
        }
    }
    if (auto handler = handler_->try_borrow()) {
        handler->publish_shortcuts(all);
    }
}

std::vector<MapperBinding> Engine::take_mappers() {
    std::vector<MapperBinding> taken;
    if (StateCell::Borrow state = state_.try_borrow()) {
        taken = std::exchange(state->mappers, {});
        state->mapper_shortcuts.clear();
        state->bindings.clear();
        state->recoil.reset();
        state->aiming.reset();
        state->aiming_mappers.clear();
    }
    hooks_->aiming_active.empty();
    hooks_->set_aiming_mode.empty();
    hooks_->begin_free_look.empty();
    hooks_->end_free_look.empty();
    hooks_->start_recoil.empty();
    hooks_->stop_recoil.empty();
    hooks_->set_recoil_level.empty();
    return taken;
}

void Engine::shutdown_bindings(const std::vector<MapperBinding>& list) {
    for (const MapperBinding& binding : list) {
        if (binding.trigger) {
            if (auto trigger = binding.trigger->try_borrow()) {
                trigger->shutdown();
            }
        }
        mappers::dispatch_shutdown(binding.mapper);
    }
}

void Engine::drop_mappers() {
    fingers::ReleaseGuard guard = fingers::ReleaseGuard::begin(fingers_);
    shutdown_bindings(take_mappers());
    if (*aiming_flag_) {
        *aiming_flag_ = false;
        notify_aiming(false);
    }
    guard.finish();
}

void Engine::route_shortcut(const rt::KeyEvent& event, bool down) {
    std::vector<MapperBinding> bound;
    {
        StateCell::Borrow state = state_.try_borrow();
        if (!state) {
            return;
        }
        const auto found = state->bindings.find(rt::event_id(event));
        if (found == state->bindings.end()) {
            return;
        }
        bound = found->second;
    }
    for (const MapperBinding& binding : bound) {
        if (binding.trigger) {
            if (auto trigger = binding.trigger->try_borrow()) {
                if (down) {
                    trigger->on_key_down(event);
                } else {
                    trigger->on_key_up(event);
                }
            }
        } else if (down) {
            mappers::dispatch_key_down(binding.mapper, event);
        } else {
            mappers::dispatch_key_up(binding.mapper, event);
        }
    }
}

}  // namespace vokta::runtime_engine::engine
