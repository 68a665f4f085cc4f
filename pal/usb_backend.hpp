#pragma once
// The one interface through which the system talks to USB devices: list them, open one, run
// single control transfers on it. Callers hold the backend as a shared object and pass it on.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pal/listing_gaps.hpp"
#include "pal/usb_device.hpp"
#include "pal/usb_error.hpp"

namespace vokta_pal {

enum class UsbDirection : std::uint8_t { Out = 0, In = 1 };
enum class UsbRequestType : std::uint8_t { Standard = 0, Class = 1, Vendor = 2 };
enum class UsbRecipient : std::uint8_t { Device = 0, Interface = 1, Endpoint = 2, Other = 3 };

struct UsbControlRequest {
    std::vector<std::uint8_t> data;  // sent by OUT requests, whatever `length` says
    std::uint32_t timeout_ms = 1000;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;  // bytes to read by IN requests
    UsbDirection direction = UsbDirection::Out;
    UsbRequestType request_type = UsbRequestType::Vendor;
    UsbRecipient recipient = UsbRecipient::Device;
    std::uint8_t request = 0;

    friend bool operator==(const UsbControlRequest&, const UsbControlRequest&) = default;
};

// bmRequestType of the setup packet: direction * 128 + type * 32 + recipient.
std::uint8_t request_type_byte(const UsbControlRequest& request) noexcept;

using Bytes = std::vector<std::uint8_t>;

// A device list with what the listing could not read.
struct UsbListing {
    std::vector<UsbDeviceInfo> devices;
    ListingGaps gaps;
};

// An open device, owned by exactly one holder; destroying it closes the device. Opening claims
// no interface: control requests go to the device itself.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle() = default;
    virtual const std::string& platform_id() const noexcept = 0;
    // IN: at most `length` bytes read; OUT: empty bytes.
    virtual std::expected<Bytes, UsbError> control_transfer(UsbControlRequest request) = 0;
};

// What the accessory protocol query found on a device.
struct AoaProbe {
    std::string platform_id;
    std::optional<std::string> serial;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t protocol = 0;
    bool needs_activation = false;

    friend bool operator==(const AoaProbe&, const AoaProbe&) = default;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // Only a failure to read the device list fails; a device that cannot be read is left out
    // or listed without what could not be read.
    virtual std::expected<std::vector<UsbDeviceInfo>, UsbError> enumerate() = 0;

    // The same list with its gaps, for a caller that must tell "nothing plugged in" from
    // "nothing could be read"; a backend that sees all it lists reports no gaps.
    virtual std::expected<UsbListing, UsbError> enumerate_with_gaps();

    // The listed device with the id's vid, pid and platform id.
    virtual std::expected<std::unique_ptr<UsbDeviceHandle>, UsbOpenError> open(const UsbDeviceId& id) = 0;

    std::expected<Bytes, UsbError> control_transfer(UsbDeviceHandle& handle, UsbControlRequest request);

    // Asks the device for its accessory protocol version; a device already in accessory mode
    // answers protocol 2 without any traffic.
    std::expected<AoaProbe, AoaActivationError> probe_aoa(const UsbDeviceId& id);
};

// The devices the backend sees, in its order; reports no events.
std::expected<std::vector<UsbDeviceInfo>, UsbError> enumerate(UsbBackend& backend);

}  // namespace vokta_pal
