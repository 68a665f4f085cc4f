#pragma once
// The application's one HID session: the start that opens the transport and brings up the worker
// and the report stream, the stops, the queries other subsystems ask, and the direct send paths
// through which the engine and the commands hand it reports.
//
// Lock order: the state's mutex, then the USB operation lock (start only), the touch-active mask
// lock or the IosTouchState lock. No lock is held while a thread is joined.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "desktop/usb/hid_session/ios_touch_state.hpp"
#include "desktop/usb/hid_session/session_services.hpp"
#include "desktop/usb/hid_session/worker_message.hpp"

namespace vokta::hid_session {

using SessionId = std::uint64_t;

struct Queued {
    std::uint64_t seq = 0;
    Instant enqueued_at;
    friend bool operator==(const Queued&, const Queued&) = default;
};
struct Dropped {
    std::string_view reason;  // "move_backpressure"
    friend bool operator==(const Dropped&, const Dropped&) = default;
};
using EnqueueOutcome = std::variant<Queued, Dropped>;

struct BridgeInfo {
    std::string transport_kind;  // "aoa" or "serial"
    std::optional<std::string> serial_port;
};

class HidSessionState {
public:
    explicit HidSessionState(SessionServices services);
    ~HidSessionState();
    HidSessionState(const HidSessionState&) = delete;
    HidSessionState& operator=(const HidSessionState&) = delete;

    std::expected<HidSessionStartResult, std::string> start_session(const HidSessionStartArgs& args);
    void stop_command();
    // Whether a session was stopped.
    bool stop_from_lifecycle();

    [[nodiscard]] bool is_active() const;
    [[nodiscard]] bool is_owned_by(std::string_view owner) const;
    [[nodiscard]] std::optional<BridgeInfo> bridge_info() const;
    // The platform id of the device a running accessory session uses.
    [[nodiscard]] std::optional<std::string> accessory_device() const;
    [[nodiscard]] std::optional<SessionId> session_id() const;
    // The queue counters of the running session.
    [[nodiscard]] std::shared_ptr<HidQueueCounters> queue_counters() const;

    std::expected<EnqueueOutcome, std::string> send_direct(std::uint16_t kind, std::vector<std::uint8_t> report);
    std::expected<Queued, std::string> send_mouse_motion(std::uint8_t buttons, std::int64_t dx, std::int64_t dy,
                                                         std::int64_t wheel, std::int64_t pan);
    std::expected<Queued, std::string> send_mouse_reset(std::vector<std::uint8_t> report);
    std::expected<SessionId, std::string> ios_submit_handle() const;
    std::expected<EnqueueOutcome, std::string> send_ios(SessionId expected, std::vector<std::uint8_t> frame);
    void send_ios_cleanup(std::optional<SessionId> expected);

    [[nodiscard]] const SessionServices& services() const { return services_; }

private:
    struct Record;
    static void stop_session(std::unique_ptr<Record> record, const SessionServices& services);
    std::unique_ptr<Record> take_record();
    std::expected<SessionId, std::string> readiness(const Record& record) const;
    std::expected<Queued, std::string> enqueue(Record& record, WorkerMessage message, std::uint64_t seq, Instant at);

    SessionServices services_;
    mutable std::mutex mutex_;
    std::unique_ptr<Record> record_;
};

}  // namespace vokta::hid_session
