#pragma once
// Work handed to the GTK main thread from any thread. Once the loop is over the queue is closed:
// work still waiting is told it will not run, and new work is refused.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vokta::platform::window_shell::gtk {

class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
public:
    // `alive` is false when the work is dropped because the loop has ended.
    using Work = std::function<void(bool alive)>;

    MainThreadQueue();

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // False (and the work is dropped at once with alive = false) after close().
    bool post(Work work);
    void close();
    bool is_open();

private:
    void drain();

    std::thread::id main_thread_;
    std::mutex mutex_;  // guards the fields below; never held while work runs
    std::deque<Work> pending_;
    bool scheduled_ = false;
    bool closed_ = false;
};

}  // namespace vokta::platform::window_shell::gtk
