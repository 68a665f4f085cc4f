#pragma once
// What a HID session needs of the application around it, handed in once: the USB layer, the
// session flag the device snapshot reads, the event and engine hooks, the bridge and report
// stream openers (owned by their own modules) and the clock and pause the worker runs on.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/usb/hid_session/queue_counters.hpp"
#include "desktop/usb/hid_session/session_args.hpp"
#include "desktop/usb/hid_session/worker_inbox.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "hid/hid_device.hpp"
#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"

namespace vokta::hid_session {

// The bridge's state as an iOS session checks it before every frame.
struct BridgePeerView {
    bool alive = false;
    bool ios_profile = false;
    bool hid_connected = false;
    std::uint64_t session_generation = 0;
};

class IosLink {
public:
    virtual ~IosLink() = default;
    [[nodiscard]] virtual BridgePeerView peer() const = 0;
};

struct OpenedTransport {
    std::unique_ptr<hid_transport::HidTransport> transport;
    std::shared_ptr<IosLink> ios_link;  // only when the bridge opened in iOS mode
    std::uint64_t ios_generation = 0;   // the bridge's HID session generation at the open
};

// What the report stream's thread gets of the session.
struct StreamContext {
    InboxSender inbox;
    std::shared_ptr<HidQueueCounters> counters;
    std::shared_ptr<std::atomic<bool>> session_active;
    // Emits the session's failure event "vokta://hid-session".
    std::function<void(std::string_view code, std::string_view message)> emit_failure;
    const platform::MonotonicClock* clock = &platform::system_monotonic_clock();
};

// A running report stream: its endpoint, a stop that makes its thread leave its accept, and a
// join that answers whether the thread ended by an exception.
class ReportStream {
public:
    virtual ~ReportStream() = default;
    [[nodiscard]] virtual const HidStreamEndpoint& endpoint() const = 0;
    virtual void stop() = 0;
    virtual bool join() = 0;
};

using DeviceKinds = std::vector<vokta::hid::HidDeviceKind>;

struct SessionServices {
    std::shared_ptr<vokta_pal::UsbBackend> usb_backend;
    // The application's USB operation lock; taken after the session state's mutex.
    std::shared_ptr<std::mutex> usb_operation_lock = std::make_shared<std::mutex>();
    // True while a session runs and its worker has not failed.
    std::shared_ptr<std::atomic<bool>> session_active = std::make_shared<std::atomic<bool>>(false);
    // Sends an event to every window; an error text when it could not.
    std::function<std::optional<std::string>(std::string_view name, const json::Value& payload)> emit_event;
    std::function<void()> session_changed;
    std::function<void(std::string_view transport_kind, const std::optional<std::string>& port)> diag_start;
    std::function<void()> diag_stop;
    // The accessory device with this platform id; empty: looked up in the backend's list.
    std::function<std::optional<vokta_pal::UsbDeviceId>(const std::string& platform_id)> find_device;
    // Called with the USB operation lock held; empty: the accessory HID transport.
    std::function<std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string>(
        const vokta_pal::UsbDeviceId&, const DeviceKinds&)>
        open_accessory;
    // Empty while the serial link is not available: serial starts fail "serial_open_failed".
    std::function<std::expected<OpenedTransport, std::string>(const std::string& port, const DeviceKinds&)> open_serial;
    // Empty: the session runs without a report stream (its endpoint stays blank).
    std::function<std::expected<std::unique_ptr<ReportStream>, std::string>(StreamContext)> open_stream;
    vokta_pal::Pacing pacing;
    // Appends one line to the runtime perf log (the file's path, or the failure's text); empty:
    // sessions started with perf logging write nowhere.
    std::function<std::expected<std::string, std::string>(std::string_view line)> append_perf_line;
};

// Logs "hid session failure" and emits "vokta://hid-session" {code, message}.
void emit_failure(const SessionServices& services, std::string_view code, std::string_view message);

}  // namespace vokta::hid_session
