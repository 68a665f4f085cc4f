#include "desktop/lan/services/com_worker.hpp"

#include <fmt/format.h>

#include "common/log/log.hpp"
#include "platform/network_list/com_apartment.hpp"
#include "platform/thread_name.hpp"

namespace vokta::win_com {

ComWorker::~ComWorker() { shut_down(); }

std::expected<void, std::string> ComWorker::enqueue(QueuedJob job) {
    {
        const std::scoped_lock lock(start_mutex_);
        if (stopped_) return std::unexpected(std::string("vokta-firewall-com worker is stopped"));
        if (!thread_) {
            try {
                thread_.emplace([this] { worker_main(); });
            } catch (const std::system_error& error) {
                return std::unexpected(std::string("spawn vokta-firewall-com thread: ") + error.what());
            }
        }
    }
    if (!queue_.push(std::move(job), common::Delivery::MustDeliver)) {
        return std::unexpected(
            std::string(queue_.closed() ? "vokta-firewall-com worker is stopped" : "vokta-firewall-com queue is full"));
    }
    return {};
}

void ComWorker::shut_down() {
    std::optional<std::thread> thread;
    {
        const std::scoped_lock lock(start_mutex_);
        stopped_ = true;
        thread = std::exchange(thread_, std::nullopt);
    }
    queue_.close();
    if (thread && thread->joinable()) thread->join();
}

void ComWorker::worker_main() {
    (void)platform::set_current_thread_name(worker_thread_name);
    // Where the system has no COM the jobs run all the same and report that themselves.
    const auto entered = platform::co_initialize_multithreaded();
    bool must_leave = false;
    if (entered) {
        if (*entered == platform::hresult_s_ok || *entered == platform::hresult_s_false) {
            must_leave = true;
        } else if (*entered != platform::hresult_rpc_e_changed_mode) {
            VOKTA_LOG_ERROR(log_target, "vokta-firewall-com: CoInitializeEx failed",
                            {"hresult", fmt::format("0x{:08X}", *entered)});
        }
    }
    for (;;) {
        auto job = queue_.pop_wait(std::chrono::steady_clock::now() + std::chrono::hours(1));
        if (!job) {
            if (queue_.closed()) break;
            continue;
        }
        (*job)();
    }
    if (must_leave) platform::co_uninitialize();
}

}  // namespace vokta::win_com
