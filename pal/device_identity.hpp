#pragma once
// How a listed device is named and classified: its place on the bus, its release number, its
// interface hardware ids and the capability guess.
#include <cstdint>
#include <span>
#include <string>

#include "pal/usb_device.hpp"

namespace vokta_pal {

// A phone in accessory mode shows one of these product ids (vendor 0x18D1).
inline constexpr std::uint16_t kGoogleVendorId = 0x18D1;
constexpr bool is_accessory_pid(std::uint16_t pid) noexcept { return pid >= 0x2D00 && pid <= 0x2D05; }

// Port chains longer than this are cut.
inline constexpr std::size_t kMaxPortChain = 7;

// "bus-001/addr-012/port-2.1"; without ports "bus-002/addr-003".
std::string format_platform_id(std::uint8_t bus, std::uint8_t address, std::span<const std::uint8_t> ports);

// bcdDevice d3 d2 d1 d0 (BCD nibbles) as (10 * d3 + d2) * 256 + 16 * d1 + d0; equal to bcdDevice
// for the usual values below 0x1000.
std::uint16_t bcd_device_value(std::uint16_t bcd_device) noexcept;

// "USB\VID_18D1&PID_2D01&MI_00".
std::string interface_hardware_id(std::uint16_t vid, std::uint16_t pid, std::uint8_t interface_number);

UsbCapability classify_capability(std::uint16_t vid, std::uint16_t pid,
                                  std::span<const UsbInterfaceInfo> interfaces) noexcept;

}  // namespace vokta_pal
