#pragma once
// The send step of the bridge's HID transport: one report to the phone through the bridge. For
// an Android phone the report is queued without waiting; for an iPhone it is written only while
// the bridge still reports the iOS session the transport was made for, and waited for.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::serial_link {
struct SerialLink;
}

namespace vokta::hid_transport {

inline constexpr std::string_view ios_not_ready_text = "iOS link/profile no longer ready";

// What the transport sends with.
struct BridgeHidContext {
    std::shared_ptr<serial_link::SerialLink> link;
    bool ios = false;
    // The bridge's iOS session the transport was made for, and the flag its lost writes set
    // (required in iOS mode).
    std::uint64_t ios_session_epoch = 0;
    std::shared_ptr<std::atomic<bool>> ios_failed;
    std::optional<serial_link::TraceContext> trace;
};

std::expected<void, HidSendError> write_hid_report(const BridgeHidContext& context, std::uint16_t kind,
                                                   std::span<const std::uint8_t> report);

// A link or port gone means the device is lost; any other fault is a failed send.
HidSendError hid_send_error(const serial_link::WriteError& error);

}  // namespace vokta::hid_transport
