#pragma once
// The short-lived threads of the cursor link that end on their own (the cursor stream of each
// generation, the hide burst of a route switch, the hand-over of a received image): each is
// kept until it has ended, so that the link's shutdown can join whatever still runs.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/error.hpp"

namespace vokta::cursor_link {

class LinkThreads {
public:
    LinkThreads() = default;
    // Joins what still runs; the owner makes sure every thread can end first.
    ~LinkThreads();
    LinkThreads(const LinkThreads&) = delete;
    LinkThreads& operator=(const LinkThreads&) = delete;

    // Starts `body` on a thread of that name, after joining the threads that have ended; the
    // error text when the thread could not be started.
    platform::Result<void> spawn(std::string_view name, std::function<void()> body);
    // Joins every thread; later spawns still work.
    void join_all();
    // Threads not yet joined.
    [[nodiscard]] std::size_t count();

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void join_ended();

    std::mutex mutex_;  // a leaf lock: guards the list only, never held across a join
    std::list<Entry> threads_;
};

}  // namespace vokta::cursor_link
