#pragma once
// The HID transport of a USB-cable session: the phone in accessory mode held open, the requested
// HID devices registered on it, every report one accessory HID event.
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "desktop/usb/hid_transport/hid_transport.hpp"
#include "hid/hid_device.hpp"
#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"
#include "pal/usb_error.hpp"

namespace vokta::hid_transport {

// The worker's class for a failed accessory transfer.
SendClass send_class_for(vokta_pal::UsbErrorKind kind) noexcept;

// An open accessory device with the HID ids registered on it, in registration order.
struct AoaRegistration {
    std::unique_ptr<vokta_pal::UsbDeviceHandle> handle;
    std::vector<std::uint8_t> registered_ids;
};

// Opens the device and registers each kind (id = index + 1) with its descriptor, pausing 100 ms
// after each. Errors: "hid_open_failed_<code>", "hid_register_failed" (everything registered so
// far unregistered again and the device closed).
std::expected<AoaRegistration, std::string> register_aoa_hid(vokta_pal::UsbBackend& backend,
                                                             const vokta_pal::UsbDeviceId& device,
                                                             std::span<const vokta::hid::HidDeviceKind> kinds,
                                                             const vokta_pal::Pacing& pacing = {});

class AoaHidTransport final : public HidTransport {
public:
    AoaHidTransport(std::shared_ptr<vokta_pal::UsbBackend> backend, std::shared_ptr<std::mutex> usb_operation_lock,
                    vokta_pal::UsbDeviceId device, std::vector<vokta::hid::HidDeviceKind> kinds,
                    AoaRegistration registration, vokta_pal::Pacing pacing);
    ~AoaHidTransport() override;
    AoaHidTransport(const AoaHidTransport&) = delete;
    AoaHidTransport& operator=(const AoaHidTransport&) = delete;

    void bind_closed_flag(ClosedFlag flag) override;
    std::expected<void, HidSendError> send_report(std::uint16_t report_kind,
                                                  std::span<const std::uint8_t> report) override;
    // Under the USB operation lock: unregister, open and register again; on failure the old
    // handle and ids stay.
    std::expected<void, std::string> rebuild() override;
    // 2 ms, no slack.
    std::optional<MovePace> move_pace() override;
    void set_send_context(std::optional<SendContext> context) override;
    void close() override;

    [[nodiscard]] const std::vector<std::uint8_t>& registered_ids() const { return registered_ids_; }

private:
    void unregister_all();

    std::shared_ptr<vokta_pal::UsbBackend> backend_;
    std::shared_ptr<std::mutex> usb_operation_lock_;
    vokta_pal::UsbDeviceId device_;
    std::vector<vokta::hid::HidDeviceKind> kinds_;
    std::unique_ptr<vokta_pal::UsbDeviceHandle> handle_;
    std::vector<std::uint8_t> registered_ids_;
    vokta_pal::Pacing pacing_;
};

// Called with the USB operation lock held by the caller; `kinds` already without repeats.
std::expected<std::unique_ptr<AoaHidTransport>, std::string> open_aoa(std::shared_ptr<vokta_pal::UsbBackend> backend,
                                                                      std::shared_ptr<std::mutex> usb_operation_lock,
                                                                      const vokta_pal::UsbDeviceId& device,
                                                                      std::vector<vokta::hid::HidDeviceKind> kinds,
                                                                      vokta_pal::Pacing pacing = {});

}  // namespace vokta::hid_transport
