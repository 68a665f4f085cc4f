#pragma once
// The route table of the LAN server and what its routes share: the admission of upload bodies
// (a few at once, each waiting a bounded time for its turn) and the rate of reports that carry
// no token.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/lan_server_exchange.hpp"

namespace vokta::lan_upload {

inline constexpr std::string_view kLanUploadEvent = "vokta://lan-upload";
inline constexpr std::string_view kIosCheckEvent = "vokta://ios-check";

// Turns for upload bodies. A waiter sees the injected clock every `tick` of real time.
class UploadSlots {
public:
    explicit UploadSlots(std::size_t count) : free_(count) {}

    class Turn {
    public:
        explicit Turn(UploadSlots* slots) : slots_(slots) {}
        Turn(Turn&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (slots_ != nullptr) slots_->give_back();
        }

    private:
        UploadSlots* slots_;
    };

    // A turn, or none when `wait` passed on the clock or the server stops first.
    std::optional<Turn> take(const platform::MonotonicClock& clock, std::chrono::milliseconds wait,
                             std::chrono::milliseconds tick, const std::atomic<bool>& stopping);
    // Wakes every waiter to look at the stop flag.
    void wake_all();
    std::size_t waiting() const { return waiting_.load(); }

private:
    void give_back();

    std::atomic<std::size_t> waiting_{0};

    std::mutex mutex_;  // taken alone
    std::condition_variable freed_;
    std::size_t free_;
};

// At most `per_second` events in each one-second window of the clock.
class ReportRate {
public:
    explicit ReportRate(std::size_t per_second) : per_second_(per_second) {}
    bool admit(Instant now);

private:
    std::mutex mutex_;  // taken alone
    std::size_t per_second_;
    std::optional<Instant> window_start_;
    std::size_t count_ = 0;
};

struct RouteContext {
    LanUploadState& state;
    const ServerServices& services;
    const ServerLimits& limits;
    UploadSlots& upload_slots;
    ReportRate& tokenless_reports;
    const std::atomic<bool>& stopping;

    Instant now() const { return services.clock->now(); }
    void emit(std::string_view event, std::string payload) const {
        if (services.emit) services.emit(event, std::move(payload));
    }
};

// Routes the request by method and exact path, and answers it.
void handle_request(Exchange& exchange, RouteContext& context);

// Whether the request is an iOS check report without a token (no `t`, or an empty one); the
// server admits those by a share of its own before their request thread starts.
bool is_tokenless_report(std::string_view method, std::string_view target);

// The "vokta://lan-upload" payload; absent members are left out.
std::string lan_upload_event(std::string_view phase, std::string_view token,
                             const std::optional<std::string>& filename = std::nullopt,
                             const core::basemaps::BaseMapDetail* basemap = nullptr,
                             const std::optional<std::string>& code = std::nullopt);

}  // namespace vokta::lan_upload
