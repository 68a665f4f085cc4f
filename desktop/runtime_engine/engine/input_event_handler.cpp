#include "desktop/runtime_engine/engine/input_event_handler.hpp"

#include <algorithm>
#include <utility>

namespace vokta::runtime_engine::engine {

namespace {

template <class List>
bool contains(const List& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void remove_name(std::vector<std::string>& list, const std::string& name) { std::erase(list, name); }

rt::KeyEvent plain(const std::string& name) { return rt::KeyEvent{name, "", false}; }

}  // namespace

std::shared_ptr<HandlerCell> InputEventHandler::create(IsBound is_bound, Dispatch dispatch,
                                                       std::shared_ptr<rt::Rt> rt) {
    auto cell = std::make_shared<HandlerCell>(std::move(is_bound), std::move(dispatch), std::move(rt));
    cell->try_borrow()->self_ = cell;
    return cell;
}

InputEventHandler::InputEventHandler(IsBound is_bound, Dispatch dispatch, std::shared_ptr<rt::Rt> rt)
    : is_bound_(std::move(is_bound)), dispatch_(std::move(dispatch)), rt_(std::move(rt)) {}

void InputEventHandler::publish_shortcuts(const std::vector<profile::Shortcut>& shortcuts) {
    modifier_keys_.clear();
    simultaneous_keys_.clear();
    for (const profile::Shortcut& shortcut : shortcuts) {
        if (shortcut.key_name.empty()) {
            continue;
        }
        if (shortcut.is_simultaneous) {
            if (!shortcut.modifier.empty()) {
                simultaneous_keys_.insert(shortcut.modifier);
            }
            simultaneous_keys_.insert(shortcut.key_name);
        } else if (!shortcut.modifier.empty()) {
            modifier_keys_.insert(shortcut.modifier);
        }
    }
}

bool InputEventHandler::forms_modifier_combo(const std::string& name) const {
    return std::any_of(held_modifiers_.begin(), held_modifiers_.end(), [&](const std::string& m) {
        return m != name && is_bound_(profile::shortcut_id(name, m, false));
    });
}

bool InputEventHandler::is_active(const std::string& id) const {
    return std::any_of(active_.begin(), active_.end(), [&](const Active& a) { return a.id == id; });
}

void InputEventHandler::key_down(const std::string& name) {
    if (!contains(pending_keys_, name)) {
        pending_keys_.push_back(name);
    }
    press_times_[name] = rt_->now();
    if (simultaneous_keys_.contains(name)) {
        auto own_id = std::make_shared<rt::TimerId>(0);
        *own_id = rt_->set_timeout(simultaneous_window_ms, [weak = self_, own_id, name] {
            const std::shared_ptr<HandlerCell> cell = weak.lock();
            if (!cell) {
                return;
            }
            if (HandlerCell::Borrow handler = cell->try_borrow()) {
                handler->pending_timers_.erase(*own_id);
                handler->resolve(name, true);
            }
        });
        pending_timers_.insert(*own_id);
        return;
    }
    if (modifier_keys_.contains(name)) {
        if (forms_modifier_combo(name)) {
            resolve(name, true);
        } else {
            press_as_modifier(name);
        }
        return;
    }
    resolve(name, true);
}

void InputEventHandler::resolve(const std::string& name, bool look_for_pair) {
    if (!contains(pending_keys_, name) || resolved_.contains(name)) {
        return;
    }
    std::optional<rt::KeyEvent> choice;
    std::optional<std::string> partner;
    if (look_for_pair) {
        for (const std::string& k : pending_keys_) {
            if (k == name || resolved_.contains(k)) {
                continue;
            }
            if (is_bound_(profile::shortcut_id(name, k, true))) {
                choice = rt::KeyEvent{name, k, true};
                partner = k;
                resolved_.insert(k);
                resolved_.insert(name);
                break;
            }
        }
    }
    if (!choice) {
        choice = plain(name);
        for (const std::string& m : std::vector<std::string>(held_modifiers_)) {
            if (m == name) {
                continue;
            }
            if (is_bound_(profile::shortcut_id(name, m, false))) {
                choice = rt::KeyEvent{name, m, false};
            } else {
                if (!is_active(profile::shortcut_id(m, "", false))) {
                    press(plain(m));
                }
                choice = plain(name);
            }
        }
        resolved_.insert(name);
    }
    press(*choice);
    remove_name(pending_keys_, name);
    if (partner) {
        remove_name(pending_keys_, *partner);
    }
    if (modifier_keys_.contains(name) && !forms_modifier_combo(name)) {
        const bool in_pair = std::any_of(active_.begin(), active_.end(), [&](const Active& a) {
            return a.event.is_simultaneous && (a.event.key_name == name || a.event.modifier == name);
        });
        if (!in_pair) {
            press_as_modifier(name);
        }
    }
}

void InputEventHandler::press(const rt::KeyEvent& choice) {
    std::string id = rt::event_id(choice);
    const auto found = std::find_if(active_.begin(), active_.end(), [&](const Active& a) { return a.id == id; });
    if (found != active_.end()) {
        found->event = choice;
    } else {
        active_.push_back(Active{std::move(id), choice});
    }
    dispatch_(choice, true);
}

void InputEventHandler::press_as_modifier(const std::string& name) {
    if (!contains(held_modifiers_, name)) {
        held_modifiers_.push_back(name);
    }
    if (!is_active(profile::shortcut_id(name, "", false))) {
        press(plain(name));
    }
    resolved_.insert(name);
    remove_name(pending_keys_, name);
}

void InputEventHandler::release_involving(const std::string& name) {
    std::vector<Active> released;
    std::erase_if(active_, [&](const Active& a) {
        if (a.event.key_name == name || a.event.modifier == name) {
            released.push_back(a);
            return true;
        }
        return false;
    });
    for (const Active& a : released) {
        dispatch_(a.event, false);
    }
}

void InputEventHandler::key_up(const std::string& name) {
    if (contains(pending_keys_, name) && !resolved_.contains(name)) {
        const auto pressed = press_times_.find(name);
        const bool look_for_pair = pressed != press_times_.end() &&
                                   rt_->now() - pressed->second >= simultaneous_window_ms;
        resolve(name, look_for_pair);
    }
    release_involving(name);
    if (modifier_keys_.contains(name)) {
        remove_name(held_modifiers_, name);
    }
    press_times_.erase(name);
    remove_name(pending_keys_, name);
    resolved_.erase(name);
}

void InputEventHandler::button(const std::string& name, bool down) {
    if (!down) {
        release_involving(name);
        return;
    }
    std::vector<rt::KeyEvent> candidates;
    for (const std::string& m : held_modifiers_) {
        if (is_bound_(profile::shortcut_id(name, m, false))) {
            candidates.push_back(rt::KeyEvent{name, m, false});
        }
    }
    if (candidates.empty() && is_bound_(profile::shortcut_id(name, "", false))) {
        candidates.push_back(plain(name));
    }
    for (const rt::KeyEvent& candidate : candidates) {
        press(candidate);
    }
}

std::vector<rt::KeyEvent> InputEventHandler::active_shortcuts() const {
    std::vector<rt::KeyEvent> out;
    out.reserve(active_.size());
    for (const Active& a : active_) {
        out.push_back(a.event);
    }
    return out;
}

void InputEventHandler::reset() {
    for (const rt::TimerId id : pending_timers_) {
        rt_->clear_timer(id);
    }
    pending_timers_.clear();
    press_times_.clear();
    active_.clear();
    pending_keys_.clear();
    resolved_.clear();
    held_modifiers_.clear();
}

void InputEventHandler::clear() {
    reset();
    modifier_keys_.clear();
    simultaneous_keys_.clear();
}

}  // namespace vokta::runtime_engine::engine
