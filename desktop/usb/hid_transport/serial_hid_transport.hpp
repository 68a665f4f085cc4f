#pragma once
// The HID transport of a bridge session: every report goes to the bridge over its serial link,
// and the bridge presents itself to the phone as keyboard, mouse and touch screen. The bridge's
// firmware owns those devices, so nothing is registered; the link is shared with the bridge's
// other users and outlives the transport.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/hid_transport/bridge_hid_send.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "hid/hid_device.hpp"

namespace vokta::hid_transport {

inline constexpr std::string_view ios_profile_not_ready = "ios_profile_not_ready";
inline constexpr std::string_view recover_unsupported = "recover_unsupported";

// The touch-move spacing at a link's touch-move rate: one move per 1/max(rate, 250) s, with a
// quarter of that as slack only for an Android bridge at full rate with the experiment on.
MovePace serial_move_pace(std::uint32_t rate_hz, bool ios_mode, bool slack_switch);

// The worker's send identity as the link's writer carries it: first and last sequence number,
// split part (little endian), attempt, then zero bytes.
serial_link::TraceContext serial_trace_context(const SendContext& context);

class SerialHidTransport final : public HidTransport {
public:
    SerialHidTransport(std::shared_ptr<serial_link::SerialLink> link, std::uint64_t session_generation, bool ios_mode);
    SerialHidTransport(const SerialHidTransport&) = delete;
    SerialHidTransport& operator=(const SerialHidTransport&) = delete;

    void bind_closed_flag(ClosedFlag flag) override;
    std::expected<void, HidSendError> send_report(std::uint16_t report_kind,
                                                  std::span<const std::uint8_t> report) override;
    // The bridge cannot be re-registered from here: always "recover_unsupported".
    std::expected<void, std::string> rebuild() override;
    // Reads the link's current touch-move rate, so a load clamp takes effect at the next step.
    std::optional<MovePace> move_pace() override;
    void set_send_context(std::optional<SendContext> context) override;
    // Lets go of the link and the flag; nothing is written to the bridge.
    void close() override;

    // What the session start keeps for an iOS session: the link, and the bridge's HID session
    // generation seen at the open.
    [[nodiscard]] bool ios_mode() const { return context_.ios; }
    [[nodiscard]] const std::shared_ptr<serial_link::SerialLink>& link() const { return context_.link; }
    [[nodiscard]] std::uint64_t session_generation() const { return context_.ios_session_epoch; }

private:
    BridgeHidContext context_;
};

// The transport on an open link: the load clamp reset, then the bridge's state decides the mode.
// A bridge on the iOS profile must have a live link, protocol 5 or later and the phone connected,
// else "ios_profile_not_ready"; any other bridge opens for Android.
std::expected<std::unique_ptr<SerialHidTransport>, std::string> open_serial_on(
    std::shared_ptr<serial_link::SerialLink> link);

// The bridge link of `port` (reused, resumed or opened; its errors come back unchanged) and the
// transport on it. The session's device kinds are the bridge firmware's business, not sent.
std::expected<std::unique_ptr<SerialHidTransport>, std::string> open_serial(
    serial_link::BridgeLinkRegistry& registry, std::string_view port, std::span<const vokta::hid::HidDeviceKind> kinds);

}  // namespace vokta::hid_transport
