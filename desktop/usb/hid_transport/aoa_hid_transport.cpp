#include "desktop/usb/hid_transport/aoa_hid_transport.hpp"

#include <algorithm>
#include <utility>

#include "common/log/log.hpp"
#include "pal/accessory_hid.hpp"

namespace vokta::hid_transport {
namespace {

using vokta_pal::UsbErrorKind;

constexpr std::chrono::milliseconds kAfterRegisterPause{100};
constexpr MovePace kAccessoryPace{std::chrono::milliseconds(2), std::chrono::nanoseconds(0)};

void unregister_ids(vokta_pal::UsbBackend& backend, vokta_pal::UsbDeviceHandle& handle,
                    const std::vector<std::uint8_t>& ids) {
    for (const std::uint8_t id : ids) {
        auto done = backend.control_transfer(handle, vokta_pal::unregister_hid_request(id));
        if (!done) {
            VOKTA_LOG_WARN(log_target, "unregister_hid failed: " + vokta_pal::display_text(done.error()),
                           {"accessory_id", id});
        }
    }
}

std::string_view kind_name(vokta::hid::HidDeviceKind kind) {
    for (const auto& [value, name] : json::Enum<vokta::hid::HidDeviceKind>::variants) {
        if (value == kind) return name;
    }
    return "unknown";
}

void add_once(std::vector<std::uint8_t>& ids, std::uint8_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

SendClass send_class_for(UsbErrorKind kind) noexcept {
    switch (kind) {
        case UsbErrorKind::Io:
        case UsbErrorKind::NotFound: return SendClass::transient;
        case UsbErrorKind::NoDevice: return SendClass::device_lost;
        case UsbErrorKind::Pipe:
        case UsbErrorKind::Timeout:
        case UsbErrorKind::Stall:
        case UsbErrorKind::Overflow:
        case UsbErrorKind::NotSupported:
        case UsbErrorKind::InvalidParam:
        case UsbErrorKind::Other: break;
    }
    return SendClass::failed;
}

std::expected<AoaRegistration, std::string> register_aoa_hid(vokta_pal::UsbBackend& backend,
                                                             const vokta_pal::UsbDeviceId& device,
                                                             std::span<const vokta::hid::HidDeviceKind> kinds,
                                                             const vokta_pal::Pacing& pacing) {
    auto opened = backend.open(device);
    if (!opened) {
        return std::unexpected("hid_open_failed_" + std::string(vokta_pal::open_error_code(opened.error().kind)));
    }
    AoaRegistration out{std::move(*opened), {}};
    for (const vokta::hid::HidDeviceKind kind : kinds) {
        const std::uint8_t id = vokta::hid::hid_id(kind);
        const auto descriptor = vokta::hid::report_descriptor(kind);
        auto done = backend.control_transfer(
            *out.handle, vokta_pal::register_hid_request(id, static_cast<std::uint16_t>(descriptor.size())));
        if (done) {
            done = backend.control_transfer(*out.handle, vokta_pal::set_report_descriptor_request(id, descriptor));
        }
        if (!done) {
            VOKTA_LOG_WARN(log_target, "hid register failed: " + vokta_pal::display_text(done.error()),
                           {"kind", kind_name(kind)});
            add_once(out.registered_ids, id);
            unregister_ids(backend, *out.handle, out.registered_ids);
            out.handle.reset();
            return std::unexpected(std::string("hid_register_failed"));
        }
        add_once(out.registered_ids, id);
        pacing.pause(kAfterRegisterPause);
    }
    return out;
}

AoaHidTransport::AoaHidTransport(std::shared_ptr<vokta_pal::UsbBackend> backend,
                                 std::shared_ptr<std::mutex> usb_operation_lock, vokta_pal::UsbDeviceId device,
                                 std::vector<vokta::hid::HidDeviceKind> kinds, AoaRegistration registration,
                                 vokta_pal::Pacing pacing)
    : backend_(std::move(backend)),
      usb_operation_lock_(std::move(usb_operation_lock)),
      device_(std::move(device)),
      kinds_(std::move(kinds)),
      handle_(std::move(registration.handle)),
      registered_ids_(std::move(registration.registered_ids)),
      pacing_(std::move(pacing)) {}

AoaHidTransport::~AoaHidTransport() { close(); }

void AoaHidTransport::bind_closed_flag(ClosedFlag flag) { flag.reset(); }

std::expected<void, HidSendError> AoaHidTransport::send_report(std::uint16_t report_kind,
                                                               std::span<const std::uint8_t> report) {
    if (!handle_) {
        return std::unexpected(HidSendError{SendClass::failed, "accessory transport closed"});
    }
    // The event's value carries the report kind, which may lie outside the 8-bit HID ids.
    vokta_pal::UsbControlRequest request = vokta_pal::send_hid_event_request(0, report);
    request.value = report_kind;
    auto done = backend_->control_transfer(*handle_, std::move(request));
    if (done) return {};
    return std::unexpected(
        HidSendError{send_class_for(done.error().kind),
                     "accessory " + std::to_string(report_kind) + ": " + vokta_pal::display_text(done.error())});
}

std::expected<void, std::string> AoaHidTransport::rebuild() {
    const std::scoped_lock lock(*usb_operation_lock_);
    if (handle_) unregister_ids(*backend_, *handle_, registered_ids_);
    auto fresh = register_aoa_hid(*backend_, device_, kinds_, pacing_);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    handle_ = std::move(fresh->handle);
    registered_ids_ = std::move(fresh->registered_ids);
    return {};
}

std::optional<MovePace> AoaHidTransport::move_pace() { return kAccessoryPace; }

void AoaHidTransport::set_send_context(std::optional<SendContext> /*context*/) {}

void AoaHidTransport::close() {
    if (!handle_) return;
    unregister_ids(*backend_, *handle_, registered_ids_);
    handle_.reset();
    registered_ids_.clear();
}

std::expected<std::unique_ptr<AoaHidTransport>, std::string> open_aoa(std::shared_ptr<vokta_pal::UsbBackend> backend,
                                                                      std::shared_ptr<std::mutex> usb_operation_lock,
                                                                      const vokta_pal::UsbDeviceId& device,
                                                                      std::vector<vokta::hid::HidDeviceKind> kinds,
                                                                      vokta_pal::Pacing pacing) {
    auto registration = register_aoa_hid(*backend, device, kinds, pacing);
    if (!registration) return std::unexpected(std::move(registration.error()));
    return std::make_unique<AoaHidTransport>(std::move(backend), std::move(usb_operation_lock), device,
                                             std::move(kinds), std::move(*registration), std::move(pacing));
}

}  // namespace vokta::hid_transport
