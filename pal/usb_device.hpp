#pragma once
// The records with which the USB layer describes the devices on the PC's buses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/json/record.hpp"

namespace vokta_pal {

// What a device can be used for; the device snapshot sorts by it.
enum class UsbCapability : std::uint8_t { AoaAccessory, AndroidCandidate, Esp32Bridge, Other };

enum class EndpointDirection : std::uint8_t { In, Out };

// In the order of the transfer-type bits of an endpoint descriptor.
enum class TransferType : std::uint8_t { Control, Isochronous, Bulk, Interrupt };

struct UsbEndpointInfo {
    std::uint8_t address = 0;  // the whole bEndpointAddress, direction bit included
    EndpointDirection direction = EndpointDirection::Out;
    TransferType transfer_type = TransferType::Control;
    std::uint16_t max_packet_size = 0;

    friend bool operator==(const UsbEndpointInfo&, const UsbEndpointInfo&) = default;
};

// One alternate setting of one interface of the active configuration.
struct UsbInterfaceInfo {
    std::uint8_t interface_number = 0;
    std::uint8_t alt_setting = 0;
    std::uint8_t interface_class = 0;
    std::uint8_t subclass = 0;
    std::uint8_t protocol = 0;
    std::string hardware_id;  // "USB\VID_18D1&PID_2D01&MI_00"
    std::optional<std::string> current_driver;
    std::vector<UsbEndpointInfo> endpoints;

    friend bool operator==(const UsbInterfaceInfo&, const UsbInterfaceInfo&) = default;
};

// What finds a device again: a re-enumerated device has a new platform id.
struct UsbDeviceId {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string platform_id;  // "bus-001/addr-012/port-2.1"
    std::optional<std::string> serial;

    friend bool operator==(const UsbDeviceId&, const UsbDeviceId&) = default;
};

struct UsbDeviceInfo {
    UsbDeviceId id;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serial;
    std::vector<UsbInterfaceInfo> interfaces;
    std::string platform_id;
    UsbCapability capability = UsbCapability::Other;
    std::uint16_t bcd_device = 0;

    friend bool operator==(const UsbDeviceInfo&, const UsbDeviceInfo&) = default;
};

// The capability names of text output: AoaAccessory, AndroidCandidate, Esp32Bridge, Other.
std::string_view capability_display_name(UsbCapability capability) noexcept;

}  // namespace vokta_pal

template <>
struct vokta::json::Enum<vokta_pal::UsbCapability> {
    static constexpr std::pair<vokta_pal::UsbCapability, std::string_view> variants[] = {
        {vokta_pal::UsbCapability::AoaAccessory, "aoa_accessory"},
        {vokta_pal::UsbCapability::AndroidCandidate, "android_candidate"},
        {vokta_pal::UsbCapability::Esp32Bridge, "esp32_bridge"},
        {vokta_pal::UsbCapability::Other, "other"}};
};

template <>
struct vokta::json::Enum<vokta_pal::EndpointDirection> {
    static constexpr std::pair<vokta_pal::EndpointDirection, std::string_view> variants[] = {
        {vokta_pal::EndpointDirection::In, "In"}, {vokta_pal::EndpointDirection::Out, "Out"}};
};

template <>
struct vokta::json::Enum<vokta_pal::TransferType> {
    static constexpr std::pair<vokta_pal::TransferType, std::string_view> variants[] = {
        {vokta_pal::TransferType::Control, "Control"},
        {vokta_pal::TransferType::Isochronous, "Isochronous"},
        {vokta_pal::TransferType::Bulk, "Bulk"},
        {vokta_pal::TransferType::Interrupt, "Interrupt"}};
};

template <>
struct vokta::json::Record<vokta_pal::UsbEndpointInfo> {
    using T = vokta_pal::UsbEndpointInfo;
    static constexpr std::string_view name = "UsbEndpointInfo";
    static constexpr auto fields = std::tuple{field("address", &T::address), field("direction", &T::direction),
                                              field("transfer_type", &T::transfer_type),
                                              field("max_packet_size", &T::max_packet_size)};
};

template <>
struct vokta::json::Record<vokta_pal::UsbInterfaceInfo> {
    using T = vokta_pal::UsbInterfaceInfo;
    static constexpr std::string_view name = "UsbInterfaceInfo";
    static constexpr auto fields = std::tuple{field("interface_number", &T::interface_number),
                                              field("alt_setting", &T::alt_setting),
                                              field("class", &T::interface_class),
                                              field("subclass", &T::subclass),
                                              field("protocol", &T::protocol),
                                              field("hardware_id", &T::hardware_id),
                                              field("current_driver", &T::current_driver),
                                              field("endpoints", &T::endpoints)};
};

template <>
struct vokta::json::Record<vokta_pal::UsbDeviceId> {
    using T = vokta_pal::UsbDeviceId;
    static constexpr std::string_view name = "UsbDeviceId";
    static constexpr auto fields = std::tuple{field("vid", &T::vid), field("pid", &T::pid),
                                              field("platform_id", &T::platform_id), field("serial", &T::serial)};
};

template <>
struct vokta::json::Record<vokta_pal::UsbDeviceInfo> {
    using T = vokta_pal::UsbDeviceInfo;
    static constexpr std::string_view name = "UsbDeviceInfo";
    static constexpr auto fields = std::tuple{field("id", &T::id),
                                              field("vid", &T::vid),
                                              field("pid", &T::pid),
                                              field("manufacturer", &T::manufacturer),
                                              field("product", &T::product),
                                              field("serial", &T::serial),
                                              field("interfaces", &T::interfaces),
                                              field("platform_id", &T::platform_id),
                                              field("capability", &T::capability),
                                              field("bcd_device", &T::bcd_device)};
};
