#pragma once
// The descriptor bytes the emulated devices show in sysfs: device descriptor, then its one
// configuration with interfaces and bulk endpoints.
#include <cstdint>
#include <string>
#include <vector>

namespace vokta::testing::emulated_phone {

// In phone mode: an MTP interface (class 6) and an ADB interface (0xFF 0x42 0x01).
std::vector<std::uint8_t> phone_descriptors(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcd_device,
                                            bool has_serial);

// As an accessory (18D1:2D01): the accessory interface (0xFF 0xFF 0x00) and ADB.
std::vector<std::uint8_t> accessory_descriptors(std::uint16_t bcd_device, bool has_serial);

// A USB-serial adapter chip: one vendor-specific interface (0xFF 0x01 0x02) with its bulk pair.
std::vector<std::uint8_t> serial_adapter_descriptors(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcd_device);

// Plain lower-case hex, as a umockdev "H:" line wants it.
std::string descriptor_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace vokta::testing::emulated_phone
