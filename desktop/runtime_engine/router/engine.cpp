#include "desktop/runtime_engine/router/engine.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::router {

namespace {

constexpr std::string_view touch_active_event = "vokta://engine-touch-active";
constexpr std::string_view aiming_event = "vokta://engine-aiming";
constexpr std::string_view recoil_event = "vokta://engine-recoil";

engine_bridge::HidTouchOutputSink::TouchActiveCallback touch_active_callback(const std::shared_ptr<EngineApp>& app,
                                                                             const std::shared_ptr<UiCell>& ui_cell) {
    if (ui_cell) {
        const std::weak_ptr<UiCell> weak = ui_cell;
        return [weak](bool active) {
            const auto cell = weak.lock();
            if (!cell) {
                return;
            }
            if (auto ui = cell->try_borrow()) {
                ui->touch_active = active ? TouchActivity::some_down : TouchActivity::none_down;
                if (active) {
                    ui->touch_activated = true;
                }
            }
        };
    }
    return [app](bool active) { (void)app->emit(mapping_window, touch_active_event, json::Value(active)); };
}

void install_native_hooks(engine::Engine& core, const std::shared_ptr<UiCell>& ui_cell) {
    const std::weak_ptr<UiCell> weak = ui_cell;
    core.set_recoil_listener([weak](const std::optional<RecoilLevel>& level) {
        const auto cell = weak.lock();
        if (!cell) {
            return;
        }
        if (auto ui = cell->try_borrow()) {
            ui->recoil = level ? RecoilReport{RecoilTag::on, *level} : RecoilReport{RecoilTag::off, {}};
        }
    });
    core.set_pointer_listener([weak](double x, double y) {
        const auto cell = weak.lock();
        if (!cell) {
            return;
        }
        if (auto ui = cell->try_borrow()) {
            ui->park_request = PercentPoint{x, y};
        }
    });
}

void install_webview_hooks(engine::Engine& core, const std::shared_ptr<EngineApp>& app) {
    core.set_aiming_listener(
        [app](bool active) { (void)app->emit(mapping_window, aiming_event, json::Value(active)); });
    core.set_recoil_listener([app](const std::optional<RecoilLevel>& level) {
        (void)app->emit(mapping_window, recoil_event, engine::recoil_level_json(level));
    });
}

void install_pointer_callback(engine::Engine& core, const std::shared_ptr<PointerMirrorCell>& mirror) {
    const std::weak_ptr<PointerMirrorCell> weak = mirror;
    core.hooks()->ruzadi_pointer.install([weak](bool home_request, double x, double y) {
        const auto cell = weak.lock();
        if (!cell) {
            return;
        }
        std::optional<PercentPoint> target;
        if (auto state = cell->try_borrow()) {
            if (home_request) {
                if (state->enabled && state->home_mode && state->home) {
                    target = state->home;
                }
            } else if (state->enabled && !state->pressed) {
                target = PercentPoint{x, y};
            }
        }
        if (target) {
            mirror_send(*cell, *target);
        }
    });
}

}  // namespace

void mirror_send(PointerMirrorCell& mirror, PercentPoint point) {
    std::shared_ptr<pointer_mirror::PointerMirror> sender;
    if (auto state = mirror.try_borrow()) {
        sender = state->sender;
    }
    if (sender) {
        sender->ruzadi_pointer_position(point.x, point.y);
    }
}

void sync_io_trace(const Engine& engine, bool io_log_on) {
    if (io_log_on == engine.io_trace->switched_on()) {
        return;
    }
    engine.io_trace->set_enabled(io_log_on);
    if (io_log_on) {
        if (std::optional<json::Value> payload = engine.core->loaded_json()) {
            engine.io_trace->record_meta(std::move(*payload));
        }
    }
}

Engine new_engine(const std::shared_ptr<EngineApp>& app, const std::shared_ptr<UiCell>& ui_cell,
                  const EngineOptions& options) {
    const platform::MonotonicClock& clock = options.clock != nullptr ? *options.clock
                                                                     : platform::system_monotonic_clock();
    Engine engine;
    engine.timers = options.timers ? options.timers : rt::Rt::create();
    engine.io_trace = std::make_shared<IoTraceCell>(app->io_trace_writer());
    auto sink = std::make_shared<engine_bridge::HidTouchOutputSink>(app->touch_session(), engine.io_trace,
                                                                    touch_active_callback(app, ui_cell), clock);
    engine.core = engine::Engine::create(engine.timers, std::move(sink), options.table);
    engine.core->set_trace_recorder(engine.io_trace);
    if (ui_cell) {
        install_native_hooks(*engine.core, ui_cell);
    } else {
        install_webview_hooks(*engine.core, app);
    }
    engine.pointer_ruzadi = std::make_shared<PointerMirrorCell>();
    if (auto mirror = engine.pointer_ruzadi->try_borrow()) {
        mirror->sender = std::make_shared<pointer_mirror::PointerMirror>(app->pointer_sender(), engine.io_trace, clock);
    }
    install_pointer_callback(*engine.core, engine.pointer_ruzadi);
    engine.trails = std::make_shared<TrailCell>();
    return engine;
}

}  // namespace vokta::runtime_engine::router
