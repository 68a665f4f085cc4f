#include "platform/window_shell/linux/main_thread_queue.hpp"

#include <glib.h>

#include <utility>

namespace vokta::platform::window_shell::gtk {

MainThreadQueue::MainThreadQueue() : main_thread_(std::this_thread::get_id()) {}

bool MainThreadQueue::post(Work work) {
    bool schedule = false;
    {
        const std::scoped_lock lock(mutex_);
        if (!closed_) {
            pending_.push_back(std::move(work));
            schedule = !std::exchange(scheduled_, true);
            work = nullptr;
        }
    }
    if (work) {
        work(false);
        return false;
    }
    if (schedule) {
        // The source keeps the queue alive until it has run.
        auto* self = new std::shared_ptr<MainThreadQueue>(shared_from_this());
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::shared_ptr<MainThreadQueue>*>(data))->drain();
                return G_SOURCE_REMOVE;
            },
            self, [](gpointer data) { delete static_cast<std::shared_ptr<MainThreadQueue>*>(data); });
    }
    return true;
}

void MainThreadQueue::drain() {
    std::deque<Work> batch;
    {
        const std::scoped_lock lock(mutex_);
        batch.swap(pending_);
        scheduled_ = false;
    }
    for (auto& work : batch) {
        work(true);
    }
}

bool MainThreadQueue::is_open() {
    const std::scoped_lock lock(mutex_);
    return !closed_;
}

void MainThreadQueue::close() {
    std::deque<Work> dropped;
    {
        const std::scoped_lock lock(mutex_);
        closed_ = true;
        dropped.swap(pending_);
    }
    for (auto& work : dropped) {
        work(false);
    }
}

}  // namespace vokta::platform::window_shell::gtk
