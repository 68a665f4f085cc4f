#pragma once
// Shows the main window when the web app has not revealed it in time (8 s at start-up), so a
// broken page never leaves the program running invisibly.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

// One check: the main window exists, its visibility can be read and it is hidden: warn and show.
void boot_watchdog_check(platform::window_shell::AppHandle& app);

class BootWatchdog {
public:
    explicit BootWatchdog(std::chrono::milliseconds delay = std::chrono::seconds(8)) : delay_(delay) {}
    ~BootWatchdog();  // cancel()
    BootWatchdog(const BootWatchdog&) = delete;
    BootWatchdog& operator=(const BootWatchdog&) = delete;

    // Starts the thread that waits out the delay and then checks once; later calls do nothing.
    void start(platform::window_shell::AppHandle& app);
    // Ends the wait early without checking, and joins the thread.
    void cancel();

private:
    std::chrono::milliseconds delay_;
    std::mutex mutex_;  // guards cancelled_; a leaf lock
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace vokta::lib
