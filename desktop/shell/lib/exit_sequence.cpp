#include "desktop/shell/lib/exit_sequence.hpp"

#include "common/log/log.hpp"
#include "desktop/shell/lib/boot.hpp"

namespace vokta::lib {

void ExitSequence::add(std::string name, std::function<void()> step) {
    steps_.push_back(Step{std::move(name), std::move(step)});
}

void ExitSequence::run() {
    if (finished_) {
        return;
    }
    finished_ = true;
    VOKTA_LOG_INFO(kLogTarget, "exit: stopping workers", {"steps", steps_.size()});
    for (const auto& step : steps_) {
        VOKTA_LOG_DEBUG(kLogTarget, "exit step", {"step", step.name});
        step.run();
    }
}

void on_run_event(platform::window_shell::AppHandle&, platform::window_shell::RunEvent event,
                  ExitSequence& exit_sequence) {
    if (event == platform::window_shell::RunEvent::Exit) {
        exit_sequence.run();
    }
}

}  // namespace vokta::lib
