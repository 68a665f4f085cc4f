#include "desktop/runtime_engine/rt/trigger.hpp"

#include <utility>

namespace vokta::runtime_engine::rt {

std::string event_id(const KeyEvent& event) {
    return profile::shortcut_id(event.key_name, event.modifier, event.is_simultaneous);
}

KeyEvent event_of(const profile::Shortcut& shortcut) {
    return KeyEvent{shortcut.key_name, shortcut.modifier, shortcut.is_simultaneous};
}

Trigger::Trigger(std::shared_ptr<Rt> rt, FireCallback fire)
    : rt_(std::move(rt)), fire_(std::make_shared<FireCallback>(std::move(fire))) {}

std::shared_ptr<TriggerCell> Trigger::register_shortcuts(const std::vector<profile::Shortcut>& shortcuts,
                                                         FireCallback fire, std::shared_ptr<Rt> rt) {
    auto cell = std::make_shared<TriggerCell>(std::move(rt), std::move(fire));
    TriggerCell::Borrow trigger = cell->try_borrow();
    trigger->self_ = cell;
    for (const profile::Shortcut& shortcut : shortcuts) {
        trigger->bindings_[profile::shortcut_id(shortcut)].push_back(shortcut);
    }
    return cell;
}

void Trigger::on_key_down(const KeyEvent& event) {
    if (disabled_) {
        return;
    }
    std::string key = event_id(event);
    const auto bound = bindings_.find(key);
    if (bound == bindings_.end()) {
        return;
    }
    const std::vector<profile::Shortcut> specs = bound->second;
    const std::uint64_t generation = generation_++;
    presses_[key] = PressRecord{std::nullopt, rt_->now(), false, generation};
    for (const profile::Shortcut& spec : specs) {
        switch (spec.trigger_type) {
            case profile::TriggerType::Sync: (*fire_)(spec, true); break;
            case profile::TriggerType::Short: break;
            case profile::TriggerType::Long: {
                const TimerId id = rt_->set_timeout(trigger_threshold_ms, [weak = self_, key, generation, spec] {
                    on_long_timer(weak, key, generation, spec);
                });
                const auto record = presses_.find(key);
                if (record != presses_.end()) {
                    record->second.long_timer = id;
                }
                break;
            }
        }
    }
}

void Trigger::on_long_timer(const std::weak_ptr<TriggerCell>& weak, const std::string& key, std::uint64_t generation,
                            const profile::Shortcut& spec) {
    const std::shared_ptr<TriggerCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    std::shared_ptr<FireCallback> fire;
    {
        TriggerCell::Borrow trigger = cell->try_borrow();
        if (!trigger) {
            return;
        }
        const auto record = trigger->presses_.find(key);
        if (record == trigger->presses_.end() || record->second.generation != generation || record->second.fired) {
            return;
        }
        record->second.fired = true;
        fire = trigger->fire_;
    }
    (*fire)(spec, true);
}

void Trigger::on_key_up(const KeyEvent& event) {
    if (disabled_) {
        return;
    }
    const std::string key = event_id(event);
    const auto bound = bindings_.find(key);
    if (bound == bindings_.end()) {
        return;
    }
    const auto found = presses_.find(key);
    if (found == presses_.end()) {
        return;
    }
    const PressRecord record = found->second;
    presses_.erase(found);
    const std::vector<profile::Shortcut> specs = bound->second;
    for (const profile::Shortcut& spec : specs) {
        switch (spec.trigger_type) {
            case profile::TriggerType::Sync: (*fire_)(spec, false); break;
            case profile::TriggerType::Short: {
                const double held = rt_->now() - record.pressed_at;
                if (!(held < trigger_threshold_ms)) {
                    break;
                }
                (*fire_)(spec, true);
                auto own_id = std::make_shared<TimerId>(0);
                const TimerId id = rt_->set_timeout(held, [weak = self_, own_id, fire = fire_, spec] {
                    on_short_release(weak, *own_id, fire, spec);
                });
                *own_id = id;
                short_releases_.insert(id);
                break;
            }
            case profile::TriggerType::Long:
                if (record.long_timer) {
                    rt_->clear_timer(*record.long_timer);
                }
                if (record.fired) {
                    (*fire_)(spec, false);
                }
                break;
        }
    }
}

void Trigger::on_short_release(const std::weak_ptr<TriggerCell>& weak, TimerId id,
                               const std::shared_ptr<FireCallback>& fire, const profile::Shortcut& spec) {
    const std::shared_ptr<TriggerCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    // A busy trigger keeps the fired id listed; cancelling it at shutdown does nothing.
    if (TriggerCell::Borrow trigger = cell->try_borrow()) {
        trigger->short_releases_.erase(id);
    }
    (*fire)(spec, false);
}

void Trigger::clear() {
    for (const auto& [key, record] : presses_) {
        if (record.long_timer) {
            rt_->clear_timer(*record.long_timer);
        }
    }
    presses_.clear();
}

void Trigger::shutdown() {
    clear();
    for (const TimerId id : short_releases_) {
        rt_->clear_timer(id);
    }
    short_releases_.clear();
    disabled_ = true;
}

}  // namespace vokta::runtime_engine::rt
