#include "desktop/shell/lib/boot_watchdog.hpp"

#include "common/log/log.hpp"
#include "desktop/shell/lib/boot.hpp"
#include "platform/thread_name.hpp"

namespace vokta::lib {

void boot_watchdog_check(platform::window_shell::AppHandle& app) {
    if (!app.has_window("main")) {
        return;
    }
    const auto visible = app.is_window_visible("main");
    if (!visible || *visible) {
        return;
    }
    VOKTA_LOG_WARN(kLogTarget, "boot: frontend never revealed window; forcing show");
    (void)app.show_window("main");
}

BootWatchdog::~BootWatchdog() { cancel(); }

void BootWatchdog::start(platform::window_shell::AppHandle& app) {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::thread([this, &app] {
        (void)platform::set_current_thread_name("vokta-watchdog");
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, delay_, [this] { return cancelled_; })) {
            return;
        }
        lock.unlock();
        boot_watchdog_check(app);
    });
}

void BootWatchdog::cancel() {
    {
        const std::scoped_lock lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace vokta::lib
