#pragma once
// One named thread that runs posted tasks at their due time, in due order. The emulated phone
// moves itself on and off the bus from here, never from umockdev's worker thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vokta::testing::emulated_phone {

class TaskThread {
public:
    explicit TaskThread(std::string name);
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void post_after(std::chrono::milliseconds delay, std::function<void()> task);

    // Drops the tasks not yet due and joins the thread.
    void stop();

private:
    void run();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vokta::testing::emulated_phone
