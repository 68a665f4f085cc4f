#include "desktop/base/commands/async_runtime.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "platform/thread_name.hpp"

namespace vokta::commands {

using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

class WorkerPool {
public:
    WorkerPool(std::string_view name_prefix, std::size_t threads) : guard_(context_.get_executor()) {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this, name = std::string(name_prefix) + std::to_string(i)] {
                (void)platform::set_current_thread_name(name);
                context_.run();
            });
        }
    }

    void post(std::function<void()> work) {
        const std::scoped_lock lock(mutex_);
        if (guard_) {
            boost::asio::post(context_, std::move(work));
        }
    }

    void stop() {
        {
            const std::scoped_lock lock(mutex_);
            guard_.reset();  // run() returns once the queue is empty
        }
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    boost::asio::io_context context_;
    std::mutex mutex_;  // guards guard_ against a post racing stop(); a leaf lock
    std::optional<WorkGuard> guard_;
    std::vector<std::thread> threads_;
};

struct AsyncRuntime::Pools {
    // Stopped tasks first: a task may still hand work to the blocking pool while it ends.
    WorkerPool tasks;
    WorkerPool blocking;
};

AsyncRuntime::AsyncRuntime(std::size_t workers, std::size_t blocking_workers)
    : pools_(new Pools{WorkerPool("vokta-async-", workers), WorkerPool("vokta-block-", blocking_workers)}) {}

AsyncRuntime::~AsyncRuntime() { stop(); }

void AsyncRuntime::spawn(std::function<void()> task) { pools_->tasks.post(std::move(task)); }

void AsyncRuntime::spawn_blocking(std::function<void()> work) { pools_->blocking.post(std::move(work)); }

void AsyncRuntime::stop() {
    pools_->tasks.stop();
    pools_->blocking.stop();
}

}  // namespace vokta::commands
