#include "desktop/native_input/worker_inbox.hpp"

namespace vokta::native_input {

void WorkerInbox::push(WorkerMessage message) {
    {
        const std::scoped_lock lock(mutex_);
        messages_.push_back(std::move(message));
    }
    ready_.notify_one();
}

std::optional<WorkerMessage> WorkerInbox::pop(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !messages_.empty(); })) {
        return std::nullopt;
    }
    WorkerMessage message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

}  // namespace vokta::native_input
