#include "testing/emulated_phone/task_thread.hpp"

#include <cstdio>
#include <exception>
#include <utility>

#include "platform/thread_name.hpp"

namespace vokta::testing::emulated_phone {

TaskThread::TaskThread(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

TaskThread::~TaskThread() { stop(); }

void TaskThread::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake_.notify_all();
}

void TaskThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TaskThread::run() {
    (void)platform::set_current_thread_name(name_);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = tasks_.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        auto task = std::move(tasks_.begin()->second);
        tasks_.erase(tasks_.begin());
        lock.unlock();
        try {
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: task failed: %s\n", name_.c_str(), error.what());
        }
        lock.lock();
    }
}

}  // namespace vokta::testing::emulated_phone
