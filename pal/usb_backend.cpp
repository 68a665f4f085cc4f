#include "pal/usb_backend.hpp"

#include <utility>

#include "pal/accessory.hpp"
#include "pal/device_identity.hpp"

namespace vokta_pal {

std::uint8_t request_type_byte(const UsbControlRequest& request) noexcept {
    return static_cast<std::uint8_t>(static_cast<unsigned>(request.direction) * 128 +
                                     static_cast<unsigned>(request.request_type) * 32 +
                                     static_cast<unsigned>(request.recipient));
}

std::expected<Bytes, UsbError> UsbBackend::control_transfer(UsbDeviceHandle& handle, UsbControlRequest request) {
    return handle.control_transfer(std::move(request));
}

std::expected<UsbListing, UsbError> UsbBackend::enumerate_with_gaps() {
    auto devices = enumerate();
    if (!devices) return std::unexpected(std::move(devices.error()));
    UsbListing listing{std::move(*devices), {}};
    listing.gaps.listed = listing.devices.size();
    return listing;
}

std::expected<AoaProbe, AoaActivationError> UsbBackend::probe_aoa(const UsbDeviceId& id) {
    AoaProbe probe{id.platform_id, id.serial, id.vid, id.pid, 0, false};
    if (is_accessory_pid(id.pid)) {
        probe.protocol = 2;
        return probe;
    }
    auto opened = open(id);
    if (!opened) {
        return std::unexpected(AoaActivationError{aoa_error::OpenFailed{std::move(opened.error())}});
    }
    const std::unique_ptr<UsbDeviceHandle> handle = std::move(*opened);
    const AccessoryStep get_protocol = aoa_steps(AccessoryIdentity{}).front();
    auto answer = control_transfer(*handle, control_request(get_protocol));
    if (!answer) {
        return std::unexpected(
            AoaActivationError{aoa_error::StepFailed{std::string(get_protocol.name), std::move(answer.error())}});
    }
    if (answer->size() >= 2) {
        probe.protocol = static_cast<std::uint16_t>((*answer)[0] | ((*answer)[1] << 8));
    }
    if (probe.protocol == 0) {
        return std::unexpected(AoaActivationError{aoa_error::NotAdvertised{id.platform_id}});
    }
    probe.needs_activation = true;
    return probe;
}

std::expected<std::vector<UsbDeviceInfo>, UsbError> enumerate(UsbBackend& backend) { return backend.enumerate(); }

}  // namespace vokta_pal
