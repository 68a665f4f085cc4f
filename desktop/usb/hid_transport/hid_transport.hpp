#pragma once
// What the HID session worker needs of the link to the phone: one report at a time, a way back
// after send failures, and the spacing touch moves must keep. Only the worker thread calls it,
// except bind_closed_flag, which the session start calls once before the worker exists.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vokta::hid_transport {

inline constexpr std::string_view log_target = "vokta_lib::hid_transport";

// How the worker treats a failed send.
enum class SendClass : std::uint8_t { device_lost = 1, transient = 2, failed = 3 };

struct HidSendError {
    SendClass send_class = SendClass::failed;
    std::string message;
    friend bool operator==(const HidSendError&, const HidSendError&) = default;
};

// interval > 0 and slack < interval, or the worker's rate gate refuses it.
struct MovePace {
    std::chrono::nanoseconds interval{0};
    std::chrono::nanoseconds slack{0};
    friend bool operator==(const MovePace&, const MovePace&) = default;
};

// The identity of the report being sent, for the link's own trace.
struct SendContext {
    std::uint64_t first_seq = 0;
    std::uint64_t last_seq = 0;
    std::uint32_t split_part = 0;
    std::uint8_t attempt = 1;
    friend bool operator==(const SendContext&, const SendContext&) = default;
};

using ClosedFlag = std::shared_ptr<std::atomic<bool>>;

class HidTransport {
public:
    virtual ~HidTransport() = default;

    virtual void bind_closed_flag(ClosedFlag flag) = 0;
    // Returns once the link has taken the report; never retries by itself.
    virtual std::expected<void, HidSendError> send_report(std::uint16_t report_kind,
                                                          std::span<const std::uint8_t> report) = 0;
    virtual std::expected<void, std::string> rebuild() = 0;
    // Asked before every scheduling step; none means touch moves are never held back.
    virtual std::optional<MovePace> move_pace() = 0;
    virtual void set_send_context(std::optional<SendContext> context) = 0;
    // The worker's last call on the transport.
    virtual void close() = 0;
};

}  // namespace vokta::hid_transport
