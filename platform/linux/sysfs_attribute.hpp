#pragma once
// Reading the one-value text files through which sysfs shows a device's attributes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vokta::platform::linux_backend {

// The value without its trailing line feed; none when the file cannot be read.
std::optional<std::string> read_sysfs_attribute(const std::filesystem::path& file);

// A hexadecimal attribute such as idVendor; none when it is missing, empty or not a 16-bit number.
std::optional<std::uint16_t> read_sysfs_hex16(const std::filesystem::path& file);

}  // namespace vokta::platform::linux_backend
