#pragma once
// The application's copy of the rejected-device list: loaded from "rejected-devices.json" at
// start, refreshed from the cloud service in the background (shortly after start, then every 12
// hours, and on request) and written back whenever the service sends a new list. Refreshes are
// throttled by the time of the last attempt that passed the throttle, so concurrent or repeated
// refreshes fetch once. Every thread it starts is named and joined by shut_down().
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/api/client.hpp"
#include "core/api/drivers.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "platform/clock.hpp"

namespace vokta::rejected_devices {

inline constexpr std::chrono::seconds kFirstRefreshDelay{5};
inline constexpr std::chrono::seconds kRefreshPeriod{43200};
inline constexpr std::chrono::seconds kForcedRefreshGap{60};

// The file in the application data folder; without one, in the user's own work folder.
std::filesystem::path file_path(const std::optional<std::filesystem::path>& app_data,
                                const std::filesystem::path& work_folder);

// The service's answer to a fetch that sends the current revision.
using Fetch = std::function<core::api::ApiResult<core::api::RejectedFetch>(std::string_view revision)>;

// A fetch through the cloud client; without a client every fetch fails.
Fetch cloud_fetch(std::shared_ptr<core::api::ApiClient> client);

struct StateParts {
    std::filesystem::path file;
    Fetch fetch;
    // Shared with the device snapshot, which reads the current index from it.
    std::shared_ptr<devices::RejectedDeviceStore> store = std::make_shared<devices::RejectedDeviceStore>();
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
    const platform::WallClock* wall = &platform::system_wall_clock();
    // The periodic thread's pause between refreshes; false ends the thread. Empty: a wait that
    // shut_down() cuts short.
    std::function<bool(std::chrono::seconds)> pause;
};

class RejectedDeviceState {
public:
    // Reads the stored list into the store; a missing file is an empty list, an unreadable or
    // invalid one an empty list and a warning.
    static std::shared_ptr<RejectedDeviceState> load(StateParts parts);

    explicit RejectedDeviceState(StateParts parts);
    ~RejectedDeviceState();  // shut_down()
    RejectedDeviceState(const RejectedDeviceState&) = delete;
    RejectedDeviceState& operator=(const RejectedDeviceState&) = delete;

    // One refresh on the calling thread, blocking for the service's answer.
    void refresh(bool forced);

    // Starts the periodic thread "vokta-rejected"; later calls do nothing.
    void start_refresh_loop();
    // Starts a thread "vokta-rejected-now" for one forced refresh; nothing once shut down.
    void start_refresh_now();
    // Ends the periodic thread's pause and joins every thread started here; idempotent.
    void shut_down();

    [[nodiscard]] const std::shared_ptr<devices::RejectedDeviceStore>& store() const { return parts_.store; }
    [[nodiscard]] std::shared_ptr<const devices::RejectedIndex> current() const { return parts_.store->current(); }

private:
    bool pass_throttle(bool forced);
    void persist(const core::api::FetchedRejectedList& list) const;
    bool pause(std::chrono::seconds span);
    void refresh_loop();
    void reap_finished();  // with threads_mutex_ held

    StateParts parts_;

    std::mutex attempt_mutex_;  // guards last_attempt_; a leaf lock, held for the throttle check only
    std::optional<std::chrono::steady_clock::time_point> last_attempt_;

    struct OneShot {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Guards stopping_, loop_, one_shots_; never held while a refresh runs or a thread is joined
    // by the loop itself.
    std::mutex threads_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread loop_;
    std::vector<OneShot> one_shots_;
};

}  // namespace vokta::rejected_devices
