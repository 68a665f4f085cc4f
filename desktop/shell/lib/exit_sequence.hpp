#pragma once
// The ordered shut-down on the shell's exit event: HID session, captures, engine thread, probe,
// and last the log writer, so no queued line is lost. Every other run event is ignored.
#include <functional>
#include <string>
#include <vector>

#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

class ExitSequence {
public:
    // Steps run in the order they were added; each handles its own failures.
    void add(std::string name, std::function<void()> step);
    // Runs every step once; later calls do nothing.
    void run();
    bool finished() const { return finished_; }

private:
    struct Step {
        std::string name;
        std::function<void()> run;
    };
    std::vector<Step> steps_;
    bool finished_ = false;
};

void on_run_event(platform::window_shell::AppHandle& app, platform::window_shell::RunEvent event,
                  ExitSequence& exit_sequence);

}  // namespace vokta::lib
