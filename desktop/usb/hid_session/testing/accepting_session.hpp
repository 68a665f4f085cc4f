#pragma once
// A HID session whose phone link takes every report, for tests of what stops a running session.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::hid_session::testing {

class AcceptingTransport final : public hid_transport::HidTransport {
public:
    void bind_closed_flag(hid_transport::ClosedFlag) override {}
    std::expected<void, hid_transport::HidSendError> send_report(std::uint16_t,
                                                                 std::span<const std::uint8_t>) override {
        return {};
    }
    std::expected<void, std::string> rebuild() override { return {}; }
    std::optional<hid_transport::MovePace> move_pace() override { return std::nullopt; }
    void set_send_context(std::optional<hid_transport::SendContext>) override {}
    void close() override {}
};

// A session state whose accessory opens to an AcceptingTransport; events go nowhere.
inline std::shared_ptr<HidSessionState> accepting_session_state() {
    SessionServices services;
    services.find_device = [](const std::string& id) -> std::optional<vokta_pal::UsbDeviceId> {
        return vokta_pal::UsbDeviceId{0x18D1, 0x2D01, id, "S1"};
    };
    services.open_accessory =
        [](const vokta_pal::UsbDeviceId&,
           const DeviceKinds&) -> std::expected<std::unique_ptr<hid_transport::HidTransport>, std::string> {
        return std::make_unique<AcceptingTransport>();
    };
    services.emit_event = [](std::string_view, const json::Value&) -> std::optional<std::string> {
        return std::nullopt;
    };
    return std::make_shared<HidSessionState>(std::move(services));
}

}  // namespace vokta::hid_session::testing
