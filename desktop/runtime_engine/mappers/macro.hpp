#pragma once
// A key that plays lists of macro commands: on press, in loops and on release, with one or more
// rotation states so consecutive presses can do different things. The mapper decides which run
// starts on which key, keeps overlapping runs of one sequence apart, starts, repeats and stops
// loops, and stops and resets the whole macro; the runner plays each run.
//
// The engine's dispatch must not hold the macro's borrow across these operations: a run sends
// key events through the engine that may reach this macro again, so the operations take the
// shared cell and borrow it only while they touch its fields.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/macro_mapping.hpp"

namespace vokta::runtime_engine::mappers {

// Below this a loop round that took no time would come round again within the same timer pass.
inline constexpr double min_loop_round_ms = 1.0;
// The wait before the next round when the current state is outside the state list.
inline constexpr double fallback_loop_interval_ms = 100.0;

using MacroCommands = std::shared_ptr<const std::vector<profile::MacroCommand>>;

enum class RunKind : std::uint8_t { KeyDown, KeyDownHold, KeyUp, Loop };

// Lifts the contact a tap command put down.
struct TapRelease {
    double x = 0;
    double y = 0;
    std::int32_t slot = context::no_slot;
};
// Releases a key combination a shortcut command pressed.
struct KeyRelease {
    rt::KeyEvent key;
};
using PendingRelease = std::variant<TapRelease, KeyRelease>;

// One command list being played.
struct MacroRun {
    RunKind kind = RunKind::KeyDown;
    std::string name;
    std::string loop_key;
    MacroCommands loop_commands;  // null: no loop to start
    MacroCommands commands;
    std::size_t next = 0;
    std::optional<PendingRelease> pending;
    double started_at = 0;  // a loop round's successor waits at least min_loop_round_ms from here
};

class MacroMapper;
using MacroCell = fingers::BorrowCell<MacroMapper>;

class MacroMapper {
public:
    static std::shared_ptr<MacroCell> create(const profile::MacroMapping& mapping, context::MapperContext context,
                                             std::uint64_t owner);
    MacroMapper(const profile::MacroMapping& mapping, context::MapperContext context, std::uint64_t owner);

    static void on_key_down(const std::shared_ptr<MacroCell>& cell, const rt::KeyEvent& event);
    static void on_key_up(const std::shared_ptr<MacroCell>& cell, const rt::KeyEvent& event);
    // Stops every run and loop and lets go of everything held, keeping the state.
    static void reset(const std::shared_ptr<MacroCell>& cell);
    static void shutdown(const std::shared_ptr<MacroCell>& cell);
    static void stop(const std::shared_ptr<MacroCell>& cell, bool reset_state);
    static void finish(const std::shared_ptr<MacroCell>& cell, MacroRun run);

    // The key that runs the macro; the engine tells the input device by it.
    [[nodiscard]] const profile::Shortcut& shortcut() const { return shortcut_; }
    [[nodiscard]] std::size_t state_index() const { return state_index_; }
    [[nodiscard]] bool shut_down() const { return shut_down_; }
    [[nodiscard]] const std::vector<rt::KeyEvent>& held_keys() const { return held_keys_; }
    [[nodiscard]] std::size_t suspended_count() const { return suspended_.size(); }
    [[nodiscard]] std::size_t loop_count() const { return loops_.size(); }

private:
    friend class MacroRunner;

    struct State {
        MacroCommands key_down;
        MacroCommands loop;
        MacroCommands key_up;
        profile::MacroLoopType loop_type = profile::MacroLoopType::Hold;
        double loop_interval = 0;
        std::string loop_key;
        std::string down_name;
        std::string up_name;
    };
    struct Suspension {
        rt::TimerId timer = 0;
        MacroRun run;
    };

    static void on_loop_timer(const std::weak_ptr<MacroCell>& weak, const std::string& loop_key,
                              const MacroCommands& commands);
    void start_loop(const MacroCommands& commands, const std::string& loop_key);
    void schedule_loop(const MacroCommands& commands, const std::string& loop_key, double delay);
    void advance_state() { state_index_ = (state_index_ + 1) % states_.size(); }

    profile::Shortcut shortcut_;
    profile::Shortcut reset_shortcut_;
    std::vector<State> states_;
    std::size_t state_index_ = 0;
    context::MapperContext context_;
    std::uint64_t owner_;
    std::weak_ptr<MacroCell> self_;
    std::unordered_set<std::string> running_;
    std::unordered_map<std::string, rt::TimerId> loops_;  // loop key: timer of its next round
    std::map<std::uint64_t, Suspension> suspended_;
    std::uint64_t next_suspension_id_ = 1;
    std::set<std::int32_t> contacts_;
    std::vector<rt::KeyEvent> held_keys_;
    std::optional<std::int32_t> primary_contact_;
    std::optional<std::string> pending_scene_;
    bool stopping_ = false;
    bool shut_down_ = false;
};

}  // namespace vokta::runtime_engine::mappers
