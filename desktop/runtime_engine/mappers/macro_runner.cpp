#include "desktop/runtime_engine/mappers/macro_runner.hpp"

#include <algorithm>
#include <utility>

#include "desktop/runtime_engine/mappers/screen_pixels.hpp"

namespace vokta::runtime_engine::mappers {

using profile::MacroCommandKind;

namespace {

constexpr std::string_view primary_button = "BUTTON_PRIMARY";

bool is_bare_primary(const rt::KeyEvent& key) { return key.key_name == primary_button && key.modifier.empty(); }

void erase_first(std::vector<rt::KeyEvent>& keys, const rt::KeyEvent& key) {
    if (const auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) {
        keys.erase(it);
    }
}

// The primary button taps at the pointer while aiming is off, instead of reaching the mappings
// bound to it; only when an aiming mapping can answer the question.
bool taps_at_pointer(const context::MapperContext& context, const rt::KeyEvent& key) {
    const bool hook = context.hooks->aiming_active.installed();
    const bool engaged = context.aiming_engaged();
    return is_bare_primary(key) && hook && !engaged;
}

double clamped_delay(double delay) {
    if (!(delay >= min_macro_delay_ms)) {
        return min_macro_delay_ms;  // NaN too
    }
    return delay > max_macro_delay_ms ? max_macro_delay_ms : delay;
}

}  // namespace

void MacroRunner::run(const std::shared_ptr<MacroCell>& cell, MacroRun run) {
    for (;;) {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro) {
            return;  // nothing holds a macro across a call into its runner
        }
        if (macro->stopping_ || macro->shut_down_) {
            macro = {};
            MacroMapper::finish(cell, std::move(run));
            return;
        }
        if (run.pending) {
            PendingRelease pending = std::move(*run.pending);
            run.pending.reset();
            release_pending(macro, std::move(pending));
            continue;
        }
        if (!run.commands || run.next >= run.commands->size()) {
            macro = {};
            MacroMapper::finish(cell, std::move(run));
            return;
        }
        const MacroCommands commands = run.commands;
        if (perform(cell, macro, run, (*commands)[run.next++]) == Next::parked) {
            return;
        }
    }
}

void MacroRunner::suspend(MacroMapper& macro, MacroRun run, double delay_ms) {
    const std::uint64_t id = macro.next_suspension_id_++;
    const std::shared_ptr<rt::Rt>& runtime = macro.context_.rt;
    const rt::TimerId timer = runtime->set_timeout(
        delay_ms, [weak = macro.self_, timers = std::weak_ptr<rt::Rt>(runtime), id] { resume(weak, timers, id); });
    macro.suspended_.emplace(id, MacroMapper::Suspension{timer, std::move(run)});
}

void MacroRunner::resume(const std::weak_ptr<MacroCell>& weak, const std::weak_ptr<rt::Rt>& timers, std::uint64_t id) {
    const std::shared_ptr<MacroCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    MacroRun run;
    {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro) {
            // The run may hold a contact or a key to let go of: it comes back until it gets the
            // macro. A stop meanwhile drops the entry, and the retry then finds nothing.
            if (const std::shared_ptr<rt::Rt> runtime = timers.lock()) {
                runtime->set_timeout(busy_resume_retry_ms, [weak, timers, id] { resume(weak, timers, id); });
            }
            return;
        }
        const auto entry = macro->suspended_.find(id);
        if (entry == macro->suspended_.end()) {
            return;  // dropped by a stop
        }
        run = std::move(entry->second.run);
        macro->suspended_.erase(entry);
    }
    MacroRunner::run(cell, std::move(run));
}

void MacroRunner::release_pending(MacroCell::Borrow& macro, PendingRelease pending) {
    const context::MapperContext& context = macro->context_;
    if (const auto* tap = std::get_if<TapRelease>(&pending)) {
        context.finger_up(macro->owner_, context::PixelPoint{tap->x, tap->y}, true, tap->slot);
        macro->contacts_.erase(tap->slot);
        return;
    }
    const rt::KeyEvent key = std::get<KeyRelease>(pending).key;
    if (taps_at_pointer(context, key) && macro->primary_contact_) {
        const std::int32_t slot = *std::exchange(macro->primary_contact_, std::nullopt);
        context.finger_up(macro->owner_, pointer_pixels(context), true, slot);
        macro->contacts_.erase(slot);
        erase_first(macro->held_keys_, key);
        return;
    }
    erase_first(macro->held_keys_, key);
    const std::shared_ptr<context::EngineHooks> hooks = context.hooks;
    macro = {};
    hooks->route_shortcut.call(key, false);
}

MacroRunner::Next MacroRunner::perform(const std::shared_ptr<MacroCell>& cell, MacroCell::Borrow& macro, MacroRun& run,
                                       const profile::MacroCommand& command) {
    const context::MapperContext& context = macro->context_;
    switch (command.kind()) {
        case MacroCommandKind::Tap: {
            const auto& tap = std::get<profile::TapCommand>(command.command);
            const context::PixelPoint p = to_pixels(context, tap.position);
            const context::PixelPoint at = context.jitter(p.x, p.y);
            const std::int32_t slot = context.finger_down(macro->owner_, at.x, at.y);
            macro->contacts_.insert(slot);
            run.pending = TapRelease{at.x, at.y, slot};
            suspend(*macro, std::move(run), tap.duration);
            return Next::parked;
        }
        case MacroCommandKind::Shortcut:
            return press_shortcut(cell, macro, run, std::get<profile::ShortcutCommand>(command.command));
        case MacroCommandKind::AimingMode: {
            if (!context.hooks->set_aiming_mode.installed()) {
                return Next::proceed;
            }
            const auto& aiming = std::get<profile::AimingModeCommand>(command.command);
            const bool on = aiming.aiming_type == profile::MacroAimingType::On;
            std::optional<context::PixelPoint> park;
            if (!on) {
                park = context::PixelPoint{aiming.position.x, aiming.position.y};  // percent
            }
            context.hooks->set_aiming_mode.call(on, park);
            return Next::proceed;
        }
        case MacroCommandKind::Delay:
            suspend(*macro, std::move(run), clamped_delay(std::get<profile::DelayCommand>(command.command).delay));
            return Next::parked;
        case MacroCommandKind::SwitchScene:
            macro->pending_scene_ = std::get<profile::SwitchSceneCommand>(command.command).scene_name;
            return Next::proceed;
        case MacroCommandKind::Reset:
            macro = {};
            MacroMapper::stop(cell, true);
            return Next::proceed;
        case MacroCommandKind::Recoil:
            context.hooks->set_recoil_level.call(std::get<profile::RecoilCommand>(command.command).level);
            return Next::proceed;
        case MacroCommandKind::Other: return Next::proceed;
    }
    return Next::proceed;
}

MacroRunner::Next MacroRunner::press_shortcut(const std::shared_ptr<MacroCell>& cell, MacroCell::Borrow& macro,
                                              MacroRun& run, const profile::ShortcutCommand& command) {
    if (command.shortcut.key_name.empty()) {
        return Next::proceed;
    }
    const rt::KeyEvent key = rt::event_of(command.shortcut);
    const bool pointer_tap = taps_at_pointer(macro->context_, key);
    if (command.action == profile::ShortcutAction::Up) {
        run.pending = KeyRelease{key};
        return Next::proceed;
    }
    if (pointer_tap) {
        const context::MapperContext& context = macro->context_;
        const context::PixelPoint p = pointer_pixels(context);
        if (macro->primary_contact_) {
            context.finger_up(macro->owner_, p, true, *macro->primary_contact_);
            macro->contacts_.erase(*macro->primary_contact_);
        }
        const std::int32_t slot = context.finger_down(macro->owner_, p.x, p.y);
        macro->primary_contact_ = slot;
        macro->contacts_.insert(slot);
        macro->held_keys_.push_back(key);
    } else {
        const std::shared_ptr<context::EngineHooks> hooks = macro->context_.hooks;
        macro = {};
        hooks->route_shortcut.call(key, true);
        macro = cell->try_borrow();
        if (!macro || macro->stopping_ || macro->shut_down_) {
            // Nothing would let go of the key later: a busy macro cannot list it as held, and a
            // stop the key reached has already released what the macro held.
            macro = {};
            hooks->route_shortcut.call(key, false);
            return Next::proceed;
        }
        macro->held_keys_.push_back(key);
    }
    if (command.action == profile::ShortcutAction::DownAndUp) {
        run.pending = KeyRelease{key};
        suspend(*macro, std::move(run), macro_key_tap_ms);
        return Next::parked;
    }
    return Next::proceed;
}

}  // namespace vokta::runtime_engine::mappers
