#pragma once
// The touch output sink over the HID session: forwards reports, follows which of the ten contacts
// are down, tells the touch-active callback when the first goes down and the last comes up, and
// records every report and its outcome while the I/O trace is on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/scalar_fields.hpp"
#include "desktop/runtime_engine/engine_bridge/touch_output_sink.hpp"
#include "desktop/runtime_engine/engine_bridge/traced_report.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::engine_bridge {

inline constexpr std::uint16_t touch_report_kind = 3;

// What the sink needs of the running HID session, found afresh at every call.
class TouchSession {
public:
    virtual ~TouchSession() = default;
    // A receipt, or an error text ("session_not_running" when no session runs).
    virtual std::expected<HidSendReceipt, std::string> send_report(std::uint16_t kind,
                                                                   std::vector<std::uint8_t> report) = 0;
    virtual std::expected<std::uint64_t, std::string> ios_submit_handle() = 0;
    virtual IosSubmitOutcome send_ios(std::vector<std::uint8_t> report, std::uint64_t generation) = 0;
    virtual void send_ios_cleanup(std::optional<std::uint64_t> generation) = 0;
};

// One touch report as the I/O trace records it.
struct TouchOutputMessage {
    std::chrono::steady_clock::time_point at;
    bool ten_contact = false;
    TracedReport report;
    std::optional<HidSendReceipt> receipt;  // none: the send failed (or was coalesced, for iOS)
    std::optional<IosSubmission> ios;
};

// What the sink needs of the I/O trace recorder; both calls are dropped while the trace is off.
class TouchTrace {
public:
    virtual ~TouchTrace() = default;
    [[nodiscard]] virtual bool on() const = 0;
    virtual void post_touch_output(TouchOutputMessage message) = 0;
    virtual void record_event(std::string_view name, const json::Value& fields) = 0;
    // An event of a constant name and scalar fields, which a recorder can post without allocating.
    virtual void record_scalar_event(std::string_view name, const json::ScalarFields& fields) {
        record_event(name, fields.to_value());
    }
};

class HidTouchOutputSink final : public TouchOutputSink {
public:
    using TouchActiveCallback = std::function<void(bool active)>;

    // `trace` may be null (no recorder).
    HidTouchOutputSink(std::shared_ptr<TouchSession> session, std::shared_ptr<TouchTrace> trace,
                       TouchActiveCallback on_touch_active,
                       const platform::MonotonicClock& clock = platform::system_monotonic_clock());

    void submit_touch(std::span<const std::uint8_t> report) override;
    void on_ios_failure(std::optional<std::uint64_t> generation) override;
    void ios_output_summary(const json::Value& fields) override;
    std::expected<std::uint64_t, std::string> session_probe() override;
    IosSubmitOutcome submit_ios(std::span<const std::uint8_t> report, const IosSubmission& submission) override;

    [[nodiscard]] std::uint16_t down_mask() const { return down_mask_; }

private:
    // Stores the new mask, then tells the callback when "any contact down" changed.
    void set_mask(std::uint16_t mask);
    void trace_report(const TracedReport& report, std::optional<HidSendReceipt> receipt,
                      std::optional<IosSubmission> ios);

    std::shared_ptr<TouchSession> session_;
    std::shared_ptr<TouchTrace> trace_;
    TouchActiveCallback on_touch_active_;
    const platform::MonotonicClock* clock_;
    std::uint16_t down_mask_ = 0;
};

}  // namespace vokta::runtime_engine::engine_bridge
