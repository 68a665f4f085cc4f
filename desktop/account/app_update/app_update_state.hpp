#pragma once
// The managed state of the application's own update: the offer the last update check returned
// (the only thing a download may fetch) and the one download worker, "vokta-update", which the
// exit sequence stops and joins.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/api/app_update.hpp"
#include "core/api/client.hpp"
#include "desktop/account/app_update/installer_download.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::app_update {

struct UpdateServices {
    InstallerLauncher launch;
    std::function<void()> stop_hid_session;
    // The user's own folder each download makes its folder in; never the shared temporary one.
    std::filesystem::path work_folder;
    std::chrono::milliseconds pause_before_launch{600};
};

enum class DownloadStart {
    started,
    running,   // one download at a time: the running one goes on
    no_offer,  // no update check has offered anything
};

class AppUpdateState {
public:
    explicit AppUpdateState(UpdateServices services);
    ~AppUpdateState();
    AppUpdateState(const AppUpdateState&) = delete;
    AppUpdateState& operator=(const AppUpdateState&) = delete;

    // The outcome of the last successful check: the offer, or none.
    void remember_offer(std::optional<core::api::AppUpdateInfo> offer);

    // Starts the worker on the remembered offer. Its events go to `app`, which must outlive it.
    DownloadStart start_download(std::shared_ptr<core::api::ApiClient> client, platform::window_shell::AppHandle& app);

    // Ends a running download at its next piece (nothing is launched then) and joins the worker.
    void shut_down();

private:
    UpdateServices services_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    // Guards offer_ and worker_. A leaf lock: never held while joining the worker or calling out.
    std::mutex mutex_;
    std::optional<core::api::AppUpdateInfo> offer_;
    std::thread worker_;
};

}  // namespace vokta::app_update
