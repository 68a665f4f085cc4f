#include "desktop/account/app_update/app_update_state.hpp"

#include "common/json/decode.hpp"
#include "platform/thread_name.hpp"

namespace vokta::app_update {

AppUpdateState::AppUpdateState(UpdateServices services) : services_(std::move(services)) {}

AppUpdateState::~AppUpdateState() { shut_down(); }

void AppUpdateState::remember_offer(std::optional<core::api::AppUpdateInfo> offer) {
    const std::scoped_lock lock(mutex_);
    offer_ = std::move(offer);
}

DownloadStart AppUpdateState::start_download(std::shared_ptr<core::api::ApiClient> client,
                                             platform::window_shell::AppHandle& app) {
    std::thread finished;
    const std::scoped_lock lock(mutex_);
    if (running_.load(std::memory_order_acquire)) return DownloadStart::running;
    if (!offer_) return DownloadStart::no_offer;
    // The previous worker has ended; it is joined below, outside the lock.
    finished = std::move(worker_);
    running_.store(true, std::memory_order_release);
    const core::api::AppUpdateInfo offer = *offer_;
    worker_ = std::thread([this, client = std::move(client), &app, offer, finished = std::move(finished)]() mutable {
        if (finished.joinable()) finished.join();
        (void)platform::set_current_thread_name("vokta-update");
        const DownloadPorts ports{
            .emit =
                [&app](const AppUpdateProgress& progress) {
                    (void)app.emit(kUpdateEvent, json::encode_text(progress));
                },
            .launch = services_.launch,
            .stop_hid_session = services_.stop_hid_session,
            .exit_application = [&app](int exit_code) { app.request_exit(exit_code); },
            .pause_before_launch = services_.pause_before_launch,
            .cancel = &cancel_,
        };
        download_worker(*client, offer, services_.work_folder, ports);
        running_.store(false, std::memory_order_release);
    });
    return DownloadStart::started;
}

void AppUpdateState::shut_down() {
    cancel_.store(true, std::memory_order_release);
    std::thread worker;
    {
        const std::scoped_lock lock(mutex_);
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

}  // namespace vokta::app_update
