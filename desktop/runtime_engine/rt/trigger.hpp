#pragma once
// Sits between the engine's key routing and one mapper and turns the raw press and release of a
// bound key into what the mapper sees: at once (Sync), replayed after a short press (Short) or
// only after a 300 ms hold (Long). Timer callbacks hold the trigger weakly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/runtime_engine/fingers/borrow_cell.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"
#include "desktop/runtime_engine/rt/rt.hpp"

namespace vokta::runtime_engine::rt {

inline constexpr double trigger_threshold_ms = 300.0;

// The key event of the engine's routing: the first three members of a shortcut.
struct KeyEvent {
    std::string key_name;
    std::string modifier;
    bool is_simultaneous = false;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

std::string event_id(const KeyEvent& event);
KeyEvent event_of(const profile::Shortcut& shortcut);

class Trigger;
using TriggerCell = fingers::BorrowCell<Trigger>;
using FireCallback = std::function<void(const profile::Shortcut& spec, bool pressed)>;

class Trigger {
public:
    static std::shared_ptr<TriggerCell> register_shortcuts(const std::vector<profile::Shortcut>& shortcuts,
                                                           FireCallback fire, std::shared_ptr<Rt> rt);

    void on_key_down(const KeyEvent& event);
    void on_key_up(const KeyEvent& event);
    void clear();
    void shutdown();

    [[nodiscard]] bool disabled() const { return disabled_; }
    [[nodiscard]] std::size_t held_count() const { return presses_.size(); }
    [[nodiscard]] std::size_t pending_short_releases() const { return short_releases_.size(); }

    Trigger(std::shared_ptr<Rt> rt, FireCallback fire);

private:
    struct PressRecord {
        std::optional<TimerId> long_timer;
        double pressed_at = 0;
        bool fired = false;
        std::uint64_t generation = 0;
    };

    // Timer callbacks borrow the trigger only to update it, and fire after releasing it.
    static void on_long_timer(const std::weak_ptr<TriggerCell>& weak, const std::string& key, std::uint64_t generation,
                              const profile::Shortcut& spec);
    // Carries its own handle of the fire callback: the replayed press is released even when the
    // trigger is busy as the release falls due.
    static void on_short_release(const std::weak_ptr<TriggerCell>& weak, TimerId id,
                                 const std::shared_ptr<FireCallback>& fire, const profile::Shortcut& spec);

    std::unordered_map<std::string, std::vector<profile::Shortcut>> bindings_;
    std::unordered_map<std::string, PressRecord> presses_;
    std::unordered_set<TimerId> short_releases_;
    std::uint64_t generation_ = 1;
    bool disabled_ = false;
    std::shared_ptr<Rt> rt_;
    std::shared_ptr<FireCallback> fire_;
    std::weak_ptr<TriggerCell> self_;
};

}  // namespace vokta::runtime_engine::rt
