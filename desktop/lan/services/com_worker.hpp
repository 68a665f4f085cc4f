#pragma once
// The one thread of the process that does COM work: it enters the multithreaded apartment once
// and runs jobs one after another, in the order they were handed over. A caller on any thread
// hands it a job and waits for that job's result; it never enters COM itself. The thread starts
// with the first job and is joined by shut_down at exit.
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/bounded_channel.hpp"
#include "common/exception_text.hpp"

namespace vokta::win_com {

inline constexpr std::string_view worker_thread_name = "vokta-firewall-com";
inline constexpr std::string_view log_target = "vokta_lib::win_com::windows_impl";

class ComWorker {
public:
    ComWorker() = default;
    ~ComWorker();
    ComWorker(const ComWorker&) = delete;
    ComWorker& operator=(const ComWorker&) = delete;

    // Runs `job` on the worker and returns its value. A job that throws fails its own caller with
    // "vokta-firewall-com job failed: " and the exception's text, and the worker goes on; after
    // shut_down every call fails. Blocks without a time-out: a job that hangs holds every later one.
    template <class Job>
    std::expected<std::invoke_result_t<Job&>, std::string> run_job(Job job) {
        using Value = std::invoke_result_t<Job&>;
        using Outcome = std::expected<Value, std::string>;
        static_assert(!std::is_void_v<Value>, "a COM job returns its result");
        // The failure is turned into text on the worker, so no exception object crosses threads.
        std::packaged_task<Outcome()> task([job = std::move(job)]() mutable -> Outcome {
            try {
                return job();
            } catch (...) {
                return std::unexpected("vokta-firewall-com job failed: " + common::current_exception_text());
            }
        });
        auto reply = task.get_future();
        if (auto queued = enqueue(QueuedJob([task = std::move(task)]() mutable { task(); })); !queued) {
            return std::unexpected(std::move(queued.error()));
        }
        try {
            return reply.get();
        } catch (const std::future_error&) {
            return std::unexpected(std::string("vokta-firewall-com worker dropped the reply"));
        }
    }

    // How many jobs have been handed over since the start.
    std::uint64_t jobs_queued() const { return queue_.counters().queued; }

    // Takes no more jobs, lets the queued ones run and joins the thread (once it ran at all).
    void shut_down();

private:
    using QueuedJob = std::packaged_task<void()>;

    // Starts the thread on first use; fails once shut down, when the thread cannot start or when
    // the queue is past its hard limit.
    std::expected<void, std::string> enqueue(QueuedJob job);
    void worker_main();

    // Callers block on their replies, so the queue holds at most one job per waiting caller.
    common::BoundedChannel<QueuedJob> queue_{64, 4096};
    std::mutex start_mutex_;  // guards the thread handle and the stopped flag, taken alone
    std::optional<std::thread> thread_;
    bool stopped_ = false;
};

}  // namespace vokta::win_com
