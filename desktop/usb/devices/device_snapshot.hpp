#pragma once
// The picture of what is plugged in that the web app works from: phones with their interfaces
// and the interface a driver belongs on, bridge boards, every other USB device, the phone to
// work with and the overall connection state. A plain value, rebuilt from scratch on every call.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json/record.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "pal/usb_backend.hpp"

namespace vokta::devices {

enum class SnapshotState : std::uint8_t { Disconnected, Unactivated, Ready, Running };
enum class PhoneState : std::uint8_t { Unactivated, Ready };
enum class InterfaceRecommendation : std::uint8_t { Recommended, Optional, Locked, Unknown };
enum class BridgeRole : std::uint8_t { SerialUart, NativeUsb };

// What the serial driver check of CH340 bridges answers. Unsupported: the platform cannot tell,
// which leaves the bridges shown as usable.
enum class Ch340Status : std::uint8_t { Ok, NeedsInstall, Absent, Unsupported };

struct InterfaceView {
    std::uint8_t interface_number = 0;
    std::uint8_t interface_class = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;
    std::string hardware_id;
    std::optional<std::string> current_driver;
    InterfaceRecommendation recommendation = InterfaceRecommendation::Unknown;
    friend bool operator==(const InterfaceView&, const InterfaceView&) = default;
};

struct RejectedMark {
    std::string reason;
    std::optional<std::string> label;
    friend bool operator==(const RejectedMark&, const RejectedMark&) = default;
};

struct PhoneEntry {
    std::string platform_id;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string name;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    PhoneState state = PhoneState::Unactivated;
    std::vector<InterfaceView> interfaces;
    std::optional<std::uint8_t> recommended_interface;
    std::optional<RejectedMark> rejected;
    friend bool operator==(const PhoneEntry&, const PhoneEntry&) = default;
};

struct BridgeEntry {
    std::string platform_id;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string name;
    BridgeRole role = BridgeRole::NativeUsb;
    bool serial_driver_ok = true;
    friend bool operator==(const BridgeEntry&, const BridgeEntry&) = default;
};

struct OtherDeviceEntry {
    std::string platform_id;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string name;
    std::optional<std::string> manufacturer;
    std::uint64_t interface_count = 0;
    std::vector<std::uint8_t> interface_classes;
    friend bool operator==(const OtherDeviceEntry&, const OtherDeviceEntry&) = default;
};

struct DeviceSnapshot {
    SnapshotState state = SnapshotState::Disconnected;
    std::vector<PhoneEntry> phones;
    std::vector<BridgeEntry> bridges;
    std::vector<OtherDeviceEntry> others;
    std::optional<std::string> primary_platform_id;
    std::uint64_t device_count = 0;
    std::uint64_t phone_count = 0;
    // What the listing could not read (devices refused, missing folders); none when it saw all.
    std::optional<vokta_pal::UsbAccessGaps> usb_access;
    friend bool operator==(const DeviceSnapshot&, const DeviceSnapshot&) = default;
};

// USB-serial adapter chips (FTDI, Silicon Labs, WCH) that carry a bridge board's UART.
inline constexpr std::uint16_t kFtdiVendorId = 0x0403;
inline constexpr std::uint16_t kSiliconLabsVendorId = 0x10C4;
inline constexpr std::uint16_t kWchVendorId = 0x1A86;
bool is_usb_serial_adapter(std::uint16_t vid) noexcept;

InterfaceRecommendation recommend_interface(std::uint8_t interface_class) noexcept;

using Ch340Check = std::function<Ch340Status()>;

// The CH340 driver check as a managed state, registered by the bridge side.
class SerialDriverCheck {
public:
    virtual ~SerialDriverCheck() = default;
    virtual Ch340Status detect() = 0;
};

struct SnapshotSources {
    vokta_pal::UsbBackend& backend;
    bool running = false;                        // the HID session's running flag
    const RejectedIndex* rejected = nullptr;     // null: no marks
    Ch340Check ch340;                            // empty: Unsupported
};

DeviceSnapshot snapshot(const SnapshotSources& sources);
// The snapshot of an already enumerated list.
DeviceSnapshot snapshot_of(const std::vector<vokta_pal::UsbDeviceInfo>& devices, const SnapshotSources& sources);

}  // namespace vokta::devices

template <>
struct vokta::json::Enum<vokta::devices::SnapshotState> {
    using E = vokta::devices::SnapshotState;
    static constexpr std::pair<E, std::string_view> variants[] = {{E::Disconnected, "disconnected"},
                                                                  {E::Unactivated, "unactivated"},
                                                                  {E::Ready, "ready"},
                                                                  {E::Running, "running"}};
};

template <>
struct vokta::json::Enum<vokta::devices::PhoneState> {
    using E = vokta::devices::PhoneState;
    static constexpr std::pair<E, std::string_view> variants[] = {{E::Unactivated, "unactivated"}, {E::Ready, "ready"}};
};

template <>
struct vokta::json::Enum<vokta::devices::InterfaceRecommendation> {
    using E = vokta::devices::InterfaceRecommendation;
    static constexpr std::pair<E, std::string_view> variants[] = {
        {E::Recommended, "recommended"}, {E::Optional, "optional"}, {E::Locked, "locked"}, {E::Unknown, "unknown"}};
};

template <>
struct vokta::json::Enum<vokta::devices::BridgeRole> {
    using E = vokta::devices::BridgeRole;
    static constexpr std::pair<E, std::string_view> variants[] = {{E::SerialUart, "serial_uart"},
                                                                  {E::NativeUsb, "native_usb"}};
};

template <>
struct vokta::json::Record<vokta::devices::InterfaceView> {
    using T = vokta::devices::InterfaceView;
    static constexpr std::string_view name = "InterfaceView";
    static constexpr auto fields = std::tuple{field("interfaceNumber", &T::interface_number),
                                              field("class", &T::interface_class),
                                              field("subclass", &T::subclass),
                                              field("protocol", &T::protocol),
                                              field("hardwareId", &T::hardware_id),
                                              field("currentDriver", &T::current_driver),
                                              field("recommendation", &T::recommendation)};
};

template <>
struct vokta::json::Record<vokta::devices::RejectedMark> {
    using T = vokta::devices::RejectedMark;
    static constexpr std::string_view name = "RejectedMark";
    static constexpr auto fields = std::tuple{field("reason", &T::reason), field("label", &T::label).skip_if_none()};
};

template <>
struct vokta::json::Record<vokta::devices::PhoneEntry> {
    using T = vokta::devices::PhoneEntry;
    static constexpr std::string_view name = "PhoneEntry";
    static constexpr auto fields = std::tuple{field("platformId", &T::platform_id),
                                              field("vid", &T::vid),
                                              field("pid", &T::pid),
                                              field("name", &T::name),
                                              field("manufacturer", &T::manufacturer),
                                              field("product", &T::product),
                                              field("serial", &T::serial),
                                              field("state", &T::state),
                                              field("interfaces", &T::interfaces),
                                              field("recommendedInterface", &T::recommended_interface),
                                              field("rejected", &T::rejected).skip_if_none()};
};

template <>
struct vokta::json::Record<vokta::devices::BridgeEntry> {
    using T = vokta::devices::BridgeEntry;
    static constexpr std::string_view name = "BridgeEntry";
    static constexpr auto fields = std::tuple{field("platformId", &T::platform_id),
                                              field("vid", &T::vid),
                                              field("pid", &T::pid),
                                              field("name", &T::name),
                                              field("role", &T::role),
                                              field("serialDriverOk", &T::serial_driver_ok)};
};

template <>
struct vokta::json::Record<vokta::devices::OtherDeviceEntry> {
    using T = vokta::devices::OtherDeviceEntry;
    static constexpr std::string_view name = "OtherDeviceEntry";
    static constexpr auto fields = std::tuple{field("platformId", &T::platform_id),
                                              field("vid", &T::vid),
                                              field("pid", &T::pid),
                                              field("name", &T::name),
                                              field("manufacturer", &T::manufacturer),
                                              field("interfaceCount", &T::interface_count),
                                              field("interfaceClasses", &T::interface_classes)};
};

template <>
struct vokta::json::Record<vokta::devices::DeviceSnapshot> {
    using T = vokta::devices::DeviceSnapshot;
    static constexpr std::string_view name = "DeviceSnapshot";
    static constexpr auto fields = std::tuple{field("state", &T::state),
                                              field("phones", &T::phones),
                                              field("bridges", &T::bridges),
                                              field("others", &T::others),
                                              field("primaryPlatformId", &T::primary_platform_id),
                                              field("deviceCount", &T::device_count),
                                              field("phoneCount", &T::phone_count),
                                              field("usbAccess", &T::usb_access).skip_if_none()};
};
