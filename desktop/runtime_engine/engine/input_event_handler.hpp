#pragma once
// Turns physical key and button presses into shortcut presses and releases: keys that take part
// in simultaneous pairs are held back 75 ms to see whether the partner follows, modifier keys act
// as keys of their own and as modifiers of later keys, and each release goes to exactly the
// shortcuts its press started.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/runtime_engine/fingers/borrow_cell.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"
#include "desktop/runtime_engine/rt/rt.hpp"
#include "desktop/runtime_engine/rt/trigger.hpp"

namespace vokta::runtime_engine::engine {

inline constexpr double simultaneous_window_ms = 75.0;

class InputEventHandler;
using HandlerCell = fingers::BorrowCell<InputEventHandler>;

class InputEventHandler {
public:
    using IsBound = std::function<bool(const std::string& id)>;
    using Dispatch = std::function<void(const rt::KeyEvent& event, bool down)>;

    static std::shared_ptr<HandlerCell> create(IsBound is_bound, Dispatch dispatch, std::shared_ptr<rt::Rt> rt);
    InputEventHandler(IsBound is_bound, Dispatch dispatch, std::shared_ptr<rt::Rt> rt);

    void publish_shortcuts(const std::vector<profile::Shortcut>& shortcuts);
    void key_down(const std::string& name);
    void key_up(const std::string& name);
    void button(const std::string& name, bool down);
    [[nodiscard]] std::vector<rt::KeyEvent> active_shortcuts() const;
    void reset();
    void clear();

private:
    struct Active {
        std::string id;
        rt::KeyEvent event;
    };

    void resolve(const std::string& name, bool look_for_pair);
    void press_as_modifier(const std::string& name);
    void press(const rt::KeyEvent& choice);
    void release_involving(const std::string& name);
    [[nodiscard]] bool forms_modifier_combo(const std::string& name) const;
    [[nodiscard]] bool is_active(const std::string& id) const;

    std::vector<Active> active_;
    std::vector<std::string> held_modifiers_;
    std::vector<std::string> pending_keys_;
    std::unordered_map<std::string, double> press_times_;
    std::unordered_set<std::string> resolved_;
    std::unordered_set<std::string> modifier_keys_;
    std::unordered_set<std::string> simultaneous_keys_;
    std::unordered_set<rt::TimerId> pending_timers_;
    IsBound is_bound_;
    Dispatch dispatch_;
    std::shared_ptr<rt::Rt> rt_;
    std::weak_ptr<HandlerCell> self_;
};

}  // namespace vokta::runtime_engine::engine
