#pragma once
// Plays one run of a macro: its commands in order inside the current engine-thread call until
// one has to wait, then parks the run on a timer and resumes it there; a finished or abandoned
// run goes back to the macro.
#include <cstdint>
#include <memory>

#include "desktop/runtime_engine/mappers/macro.hpp"

namespace vokta::runtime_engine::mappers {

inline constexpr double macro_key_tap_ms = 30.0;  // how long DownAndUp holds its key
inline constexpr double min_macro_delay_ms = 10.0;
inline constexpr double max_macro_delay_ms = 10'000.0;
// A resumption that finds its macro busy tries again after this; with no delay it would come
// round again within the same timer pass, while the macro is still held.
inline constexpr double busy_resume_retry_ms = 1.0;

class MacroRunner {
public:
    static void run(const std::shared_ptr<MacroCell>& cell, MacroRun run);

private:
    enum class Next : std::uint8_t { proceed, parked };

    static void suspend(MacroMapper& macro, MacroRun run, double delay_ms);
    static void resume(const std::weak_ptr<MacroCell>& weak, const std::weak_ptr<rt::Rt>& timers, std::uint64_t id);
    // Performs the run's pending release; the borrow is released when a key has to be sent.
    static void release_pending(MacroCell::Borrow& macro, PendingRelease pending);
    static Next perform(const std::shared_ptr<MacroCell>& cell, MacroCell::Borrow& macro, MacroRun& run,
                        const profile::MacroCommand& command);
    static Next press_shortcut(const std::shared_ptr<MacroCell>& cell, MacroCell::Borrow& macro, MacroRun& run,
                               const profile::ShortcutCommand& command);
};

}  // namespace vokta::runtime_engine::mappers
