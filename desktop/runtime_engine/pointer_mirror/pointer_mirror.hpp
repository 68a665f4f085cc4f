#pragma once
// Shows the engine's idea of the PC pointer on the phone: each mirrored position leaves as a
// 6-byte absolute pointer report through the HID session. Failures are visible only in the
// I/O trace; nothing is logged or retried.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/runtime_engine/engine_bridge/hid_send_receipt.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::pointer_mirror {

// The trace's outcome of a send the session refused.
inline constexpr std::int64_t failed_send = -2;

// The HID session's direct send path, found afresh at every call.
class PointerReportSender {
public:
    virtual ~PointerReportSender() = default;
    // A receipt, or an error text ("session_not_running" when no session runs).
    virtual std::expected<engine_bridge::HidSendReceipt, std::string> send_report(std::uint16_t kind,
                                                                                  std::vector<std::uint8_t> report) = 0;
};

struct PointerMirrorEntry {
    std::chrono::steady_clock::time_point at;
    std::array<std::uint8_t, 6> report{};
    std::int64_t outcome = failed_send;  // the receipt's sequence number, or failed_send
};

// The I/O trace as the mirror sees it: a switch and, while it is on, the recorder.
class PointerMirrorTrace {
public:
    virtual ~PointerMirrorTrace() = default;
    [[nodiscard]] virtual bool on() const = 0;
    virtual void post_pointer_mirror(const PointerMirrorEntry& entry) = 0;
};

class PointerMirror {
public:
    // `trace` may be null (no recorder).
    PointerMirror(std::shared_ptr<PointerReportSender> sender, std::shared_ptr<PointerMirrorTrace> trace,
                  const platform::MonotonicClock& clock = platform::system_monotonic_clock());

    void ruzadi_pointer_position(double x_percent, double y_percent);

private:
    std::shared_ptr<PointerReportSender> sender_;
    std::shared_ptr<PointerMirrorTrace> trace_;
    const platform::MonotonicClock* clock_;
};

}  // namespace vokta::runtime_engine::pointer_mirror
