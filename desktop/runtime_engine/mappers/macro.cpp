#include "desktop/runtime_engine/mappers/macro.hpp"

#include <utility>

#include "desktop/runtime_engine/mappers/macro_runner.hpp"
#include "desktop/runtime_engine/mappers/primary_gate.hpp"
#include "desktop/runtime_engine/mappers/recoil.hpp"

namespace vokta::runtime_engine::mappers {

using profile::MacroLoopType;

namespace {

MacroCommands share(const std::vector<profile::MacroCommand>& commands) {
    return std::make_shared<const std::vector<profile::MacroCommand>>(commands);
}

bool is_reset_key(const profile::Shortcut& reset_shortcut, const rt::KeyEvent& event) {
    return !reset_shortcut.key_name.empty() && matches(event, reset_shortcut);
}

}  // namespace

std::shared_ptr<MacroCell> MacroMapper::create(const profile::MacroMapping& mapping, context::MapperContext context,
                                               std::uint64_t owner) {
    auto cell = std::make_shared<MacroCell>(mapping, std::move(context), owner);
    cell->try_borrow()->self_ = cell;
    return cell;
}

MacroMapper::MacroMapper(const profile::MacroMapping& mapping, context::MapperContext context, std::uint64_t owner)
    : shortcut_(mapping.shortcut),
      reset_shortcut_(mapping.reset_shortcut),
      context_(std::move(context)),
      owner_(owner) {
    std::vector<profile::MacroState> states = mapping.states;
    if (states.empty()) {
        states.emplace_back();  // decoding never gives none; the state arithmetic needs one
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        const profile::MacroState& from = states[i];
        State state;
        state.key_down = share(from.key_down_commands);
        state.loop = share(from.loop_commands);
        state.key_up = share(from.key_up_commands);
        state.loop_type = from.loop_type;
        state.loop_interval = from.loop_interval;
        state.loop_key = "state" + std::to_string(i);
        state.down_name = state.loop_key + "KeyDown";
        state.up_name = state.loop_key + "KeyUp";
        states_.push_back(std::move(state));
    }
}

void MacroMapper::on_key_down(const std::shared_ptr<MacroCell>& cell, const rt::KeyEvent& event) {
    MacroRun run;
    {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro || macro->shut_down_) {
            return;
        }
        macro->stopping_ = false;
        if (!primary_button_gate(macro->context_, event)) {
            return;
        }
        if (is_reset_key(macro->reset_shortcut_, event)) {
            macro = {};
            stop(cell, true);
            return;
        }
        const State& state = macro->states_[macro->state_index_];
        if (!macro->running_.insert(state.down_name).second) {
            return;  // this state's press sequence is still playing
        }
        run.name = state.down_name;
        run.commands = state.key_down;
        run.started_at = macro->context_.rt->now();
        if (state.loop_type == MacroLoopType::Hold) {
            run.kind = RunKind::KeyDownHold;
            run.loop_key = state.loop_key;
            run.loop_commands = state.loop;
        }
    }
    MacroRunner::run(cell, std::move(run));
}

void MacroMapper::on_key_up(const std::shared_ptr<MacroCell>& cell, const rt::KeyEvent& event) {
    MacroRun run;
    {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro || macro->shut_down_ || !primary_button_gate(macro->context_, event) ||
            is_reset_key(macro->reset_shortcut_, event)) {
            return;
        }
        const State& state = macro->states_[macro->state_index_];
        if (!macro->running_.insert(state.up_name).second) {
            return;
        }
        run.kind = RunKind::KeyUp;
        run.name = state.up_name;
        run.loop_key = state.loop_key;
        run.commands = state.key_up;
        run.started_at = macro->context_.rt->now();
        if (state.loop_type == MacroLoopType::Release) {
            run.loop_commands = state.loop;
        } else if (const auto loop = macro->loops_.find(state.loop_key); loop != macro->loops_.end()) {
            // A round already playing finishes its commands and is not repeated.
            macro->context_.rt->clear_timer(loop->second);
            macro->loops_.erase(loop);
        }
    }
    MacroRunner::run(cell, std::move(run));
}

void MacroMapper::reset(const std::shared_ptr<MacroCell>& cell) { stop(cell, false); }

void MacroMapper::shutdown(const std::shared_ptr<MacroCell>& cell) {
    if (MacroCell::Borrow macro = cell->try_borrow()) {
        macro->shut_down_ = true;
    } else {
        return;
    }
    stop(cell, false);
}

void MacroMapper::stop(const std::shared_ptr<MacroCell>& cell, bool reset_state) {
    std::vector<MacroRun> dropped;
    std::vector<rt::KeyEvent> keys;
    std::shared_ptr<context::EngineHooks> hooks;
    {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro) {
            return;
        }
        macro->stopping_ = true;
        const std::shared_ptr<rt::Rt>& runtime = macro->context_.rt;
        for (const auto& [key, timer] : macro->loops_) {
            runtime->clear_timer(timer);
        }
        macro->loops_.clear();
        for (auto& [id, suspension] : macro->suspended_) {
            runtime->clear_timer(suspension.timer);
            dropped.push_back(std::move(suspension.run));
        }
        macro->suspended_.clear();
        for (const std::int32_t slot : macro->contacts_) {
            macro->context_.finger_up(macro->owner_, std::nullopt, true, slot);
        }
        macro->contacts_.clear();
        keys = std::exchange(macro->held_keys_, {});
        hooks = macro->context_.hooks;
    }
    for (const rt::KeyEvent& key : keys) {
        hooks->route_shortcut.call(key, false);
    }
    MacroCell::Borrow macro = cell->try_borrow();
    if (!macro) {
        return;
    }
    macro->running_.clear();
    macro->primary_contact_.reset();
    if (reset_state) {
        macro->state_index_ = 0;
    }
    macro->context_.finger_up(macro->owner_, std::nullopt, false, context::no_slot);
    // Release sequences dropped here still count as played for the state rotation.
    for (const MacroRun& run : dropped) {
        macro->running_.erase(run.name);
        if (run.kind == RunKind::KeyUp) {
            macro->advance_state();
        }
    }
}

void MacroMapper::finish(const std::shared_ptr<MacroCell>& cell, MacroRun run) {
    MacroCell::Borrow macro = cell->try_borrow();
    if (!macro) {
        return;
    }
    macro->running_.erase(run.name);
    if (macro->pending_scene_ && !macro->stopping_ && !macro->shut_down_) {
        // Switched once the current call has returned, when no mapper is borrowed.
        std::string scene = *std::exchange(macro->pending_scene_, std::nullopt);
        macro->context_.rt->set_timeout(0, macro->context_.switch_scene_later(std::move(scene)));
    }
    switch (run.kind) {
        case RunKind::KeyDown: break;
        case RunKind::KeyDownHold:
            if (!macro->stopping_ && !macro->running_.contains(run.loop_key + "KeyUp")) {
                macro->start_loop(run.loop_commands, run.loop_key);
            }
            break;
        case RunKind::KeyUp:
            macro->advance_state();
            if (run.loop_commands && !macro->stopping_) {
                macro->start_loop(run.loop_commands, run.loop_key);
            }
            break;
        case RunKind::Loop: {
            if (macro->stopping_ || !macro->loops_.contains(run.loop_key)) {
                break;
            }
            double interval = fallback_loop_interval_ms;
            if (macro->state_index_ < macro->states_.size()) {
                interval = macro->states_[macro->state_index_].loop_interval;
            }
            // A round that took no time waits at least min_loop_round_ms from its start.
            const double floor = min_loop_round_ms - (macro->context_.rt->now() - run.started_at);
            macro->schedule_loop(run.commands, run.loop_key, interval >= floor ? interval : floor);
            break;
        }
    }
}

void MacroMapper::start_loop(const MacroCommands& commands, const std::string& loop_key) {
    if (!shut_down_ && commands && !commands->empty()) {
        schedule_loop(commands, loop_key, 0);
    }
}

void MacroMapper::schedule_loop(const MacroCommands& commands, const std::string& loop_key, double delay) {
    // One pending round per loop: a restart replaces it instead of starting a second chain.
    if (const auto earlier = loops_.find(loop_key); earlier != loops_.end()) {
        context_.rt->clear_timer(earlier->second);
    }
    loops_[loop_key] = context_.rt->set_timeout(delay, [weak = self_, loop_key, commands] {
        on_loop_timer(weak, loop_key, commands);
    });
}

void MacroMapper::on_loop_timer(const std::weak_ptr<MacroCell>& weak, const std::string& loop_key,
                                const MacroCommands& commands) {
    const std::shared_ptr<MacroCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    MacroRun run;
    {
        MacroCell::Borrow macro = cell->try_borrow();
        if (!macro || macro->shut_down_) {
            return;
        }
        run.kind = RunKind::Loop;
        run.name = loop_key + "Loop";
        run.loop_key = loop_key;
        run.commands = commands;
        run.started_at = macro->context_.rt->now();
    }
    MacroRunner::run(cell, std::move(run));
}

}  // namespace vokta::runtime_engine::mappers
