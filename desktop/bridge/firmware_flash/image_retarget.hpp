#pragma once
// Fitting an ESP32 image to the board it is written to: the flash-size code in the image header
// (high four bits of byte 3) is set to the board's, and an appended SHA-256 digest is made
// again over the changed bytes so the boot ROM still accepts the image.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/bridge/firmware/firmware_bundle.hpp"

namespace vokta::firmware_flash {

using Bytes = std::vector<std::uint8_t>;

using firmware::esp_image_magic;
inline constexpr std::size_t esp_header_size = 24;
inline constexpr std::size_t esp_digest_size = 32;

// "1MB" for 0 up to "128MB" for 7; "?" for any other code.
std::string_view size_label(std::uint8_t code);
// The code of a flash size as the tool reports it ("4MB", "4 mb"); none for an unknown size.
std::optional<std::uint8_t> size_code_of(std::string_view reported);

struct Retargeted {
    Bytes bytes;
    std::optional<std::uint8_t> from;  // none when the old header held no valid code
};

// The image with the size code `code`, or none when it holds that code already. Errors are the
// image's faults ("image too short: 12 bytes", "not an ESP image: magic 0x00", ...).
std::expected<std::optional<Retargeted>, std::string> retarget_image(std::span<const std::uint8_t> image,
                                                                     std::uint8_t code);

}  // namespace vokta::firmware_flash
