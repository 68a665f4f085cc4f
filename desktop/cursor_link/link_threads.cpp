#include "desktop/cursor_link/link_threads.hpp"

#include <system_error>
#include <utility>

#include "platform/thread_name.hpp"

namespace vokta::cursor_link {

LinkThreads::~LinkThreads() { join_all(); }

void LinkThreads::join_ended() {
    std::list<Entry> ended;
    {
        const std::scoped_lock lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            auto next = std::next(it);
            if (it->ended->load(std::memory_order_acquire)) {
                ended.splice(ended.end(), threads_, it);
            }
            it = next;
        }
    }
    for (Entry& entry : ended) {
        entry.thread.join();
    }
}

platform::Result<void> LinkThreads::spawn(std::string_view name, std::function<void()> body) {
    join_ended();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([name = std::string(name), body = std::move(body), ended] {
            (void)platform::set_current_thread_name(name);
            body();
            ended->store(true, std::memory_order_release);
        });
        const std::scoped_lock lock(mutex_);
        threads_.push_back(Entry{std::move(thread), std::move(ended)});
    } catch (const std::system_error& error) {
        return std::unexpected(platform::Error{error.code().value(), error.what()});
    }
    return {};
}

void LinkThreads::join_all() {
    for (;;) {
        std::list<Entry> taken;
        {
            const std::scoped_lock lock(mutex_);
            taken.swap(threads_);
        }
        if (taken.empty()) {
            return;
        }
        for (Entry& entry : taken) {
            entry.thread.join();
        }
    }
}

std::size_t LinkThreads::count() {
    const std::scoped_lock lock(mutex_);
    return threads_.size();
}

}  // namespace vokta::cursor_link
