#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

#include "common/log/log.hpp"
#include "common/time.hpp"
#include "core/api/error.hpp"
#include "desktop/usb/rejected_devices/rejected_list.hpp"
#include "platform/atomic_file.hpp"
#include "platform/thread_name.hpp"

namespace vokta::rejected_devices {

namespace fs = std::filesystem;
using core::api::FetchedRejectedList;
using core::api::RejectedListUnchanged;

fs::path file_path(const std::optional<fs::path>& app_data, const fs::path& work_folder) {
    return (app_data ? *app_data : work_folder) / kFileName;
}

Fetch cloud_fetch(std::shared_ptr<core::api::ApiClient> client) {
    return [client = std::move(client)](std::string_view revision) -> core::api::ApiResult<core::api::RejectedFetch> {
        if (!client) return std::unexpected(core::api::client_error("no_cloud_client"));
        return core::api::client::fetch_rejected_devices(*client, revision);
    };
}

namespace {

// The stored list's index, or an empty one after the warning of a file that cannot be used.
std::shared_ptr<const devices::RejectedIndex> read_stored(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) || ec) return nullptr;
    auto text = platform::read_file(file);
    if (!text) {
        VOKTA_LOG_WARN(kLogTarget, "rejected device cache load failed: " + text.error().text);
        return nullptr;
    }
    auto list = read_persisted(*text);
    if (!list) {
        VOKTA_LOG_WARN(kLogTarget, "rejected device cache load failed: " + list.error().to_string());
        return nullptr;
    }
    return std::make_shared<const devices::RejectedIndex>(build_index(std::move(list->revision), list->entries));
}

}  // namespace

std::shared_ptr<RejectedDeviceState> RejectedDeviceState::load(StateParts parts) {
    auto state = std::make_shared<RejectedDeviceState>(std::move(parts));
    platform::sweep_stale_temporaries(state->parts_.file);
    state->parts_.store->replace(read_stored(state->parts_.file));
    return state;
}

RejectedDeviceState::RejectedDeviceState(StateParts parts) : parts_(std::move(parts)) {
    if (!parts_.store) parts_.store = std::make_shared<devices::RejectedDeviceStore>();
}

RejectedDeviceState::~RejectedDeviceState() { shut_down(); }

bool RejectedDeviceState::pass_throttle(bool forced) {
    const auto now = parts_.clock->now();
    const std::scoped_lock lock(attempt_mutex_);
    if (last_attempt_) {
        // A clock that went back gives no usable gap: held back as too recent.
        if (now < *last_attempt_) return false;
        if (now - *last_attempt_ < (forced ? std::chrono::seconds(kForcedRefreshGap) : kRefreshPeriod)) return false;
    }
    last_attempt_ = now;
    return true;
}

void RejectedDeviceState::persist(const FetchedRejectedList& list) const {
    const PersistedRejectedDeviceList stored{
        .fetched_at = common::format_rfc3339(parts_.wall->now()),
        .revision = list.revision,
        .updated_at = list.updated_at,
        .entries = list.entries,
    };
    std::error_code ec;
    fs::create_directories(parts_.file.parent_path(), ec);
    if (ec) {
        VOKTA_LOG_WARN(kLogTarget, "rejected device cache persist failed: " + ec.message());
        return;
    }
    // Replaced whole, so a crash mid-write leaves the previous list readable.
    if (auto written = platform::write_file_atomic(parts_.file, persisted_text(stored)); !written) {
        VOKTA_LOG_WARN(kLogTarget, "rejected device cache persist failed: " + written.error().text);
    }
}

void RejectedDeviceState::refresh(bool forced) {
    if (!pass_throttle(forced)) return;
    const std::string revision = current()->revision();
    auto fetched = parts_.fetch ? parts_.fetch(revision)
                                : core::api::ApiResult<core::api::RejectedFetch>(
                                      std::unexpected(core::api::client_error("no_cloud_client")));
    if (!fetched) {
        // an unreachable service is warned about once, where the request went unanswered
        if (fetched.error().code == "network_error") {
            VOKTA_LOG_DEBUG(kLogTarget,
                            "rejected device list refresh failed: " + core::api::to_string(fetched.error()));
        } else {
            VOKTA_LOG_WARN(kLogTarget, "rejected device list refresh failed: " + core::api::to_string(fetched.error()));
        }
        return;
    }
    const auto* list = std::get_if<FetchedRejectedList>(&*fetched);
    if (list == nullptr) return;  // unchanged
    auto index = std::make_shared<const devices::RejectedIndex>(build_index(list->revision, list->entries));
    persist(*list);
    parts_.store->replace(std::move(index));
}

bool RejectedDeviceState::pause(std::chrono::seconds span) {
    if (parts_.pause) return parts_.pause(span);
    std::unique_lock lock(threads_mutex_);
    return !wake_.wait_for(lock, span, [this] { return stopping_; });
}

void RejectedDeviceState::refresh_loop() {
    (void)platform::set_current_thread_name("vokta-rejected");
    if (!pause(kFirstRefreshDelay)) return;
    for (;;) {
        refresh(false);
        if (!pause(kRefreshPeriod)) return;
    }
}

void RejectedDeviceState::start_refresh_loop() {
    const std::scoped_lock lock(threads_mutex_);
    if (stopping_ || loop_.joinable()) return;
    loop_ = std::thread([this] { refresh_loop(); });
}

void RejectedDeviceState::reap_finished() {
    std::erase_if(one_shots_, [](OneShot& shot) {
        if (!shot.done->load(std::memory_order_acquire)) return false;
        shot.thread.join();  // it has returned from its body: the join does not wait
        return true;
    });
}

void RejectedDeviceState::start_refresh_now() {
    const std::scoped_lock lock(threads_mutex_);
    if (stopping_) return;
    reap_finished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, done] {
        (void)platform::set_current_thread_name("vokta-rejected-now");
        refresh(true);
        done->store(true, std::memory_order_release);
    });
    one_shots_.push_back(OneShot{std::move(thread), std::move(done)});
}

void RejectedDeviceState::shut_down() {
    std::thread loop;
    std::vector<OneShot> shots;
    {
        const std::scoped_lock lock(threads_mutex_);
        stopping_ = true;
        loop = std::move(loop_);
        shots = std::move(one_shots_);
        one_shots_.clear();
    }
    wake_.notify_all();
    if (loop.joinable()) loop.join();
    for (auto& shot : shots) shot.thread.join();
}

}  // namespace vokta::rejected_devices
