#include "desktop/bridge/firmware_flash/image_retarget.hpp"

#include <openssl/evp.h>

#include <array>
#include <fmt/format.h>

namespace vokta::firmware_flash {

namespace {

constexpr std::array<std::string_view, 8> size_labels{"1MB", "2MB", "4MB", "8MB", "16MB", "32MB", "64MB", "128MB"};
constexpr std::size_t size_byte = 3;
constexpr std::size_t hash_flag_byte = 23;

}  // namespace

std::string_view size_label(std::uint8_t code) { return code < size_labels.size() ? size_labels[code] : "?"; }

std::optional<std::uint8_t> size_code_of(std::string_view reported) {
    std::string compact;
    for (const char c : reported) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            continue;
        }
        compact.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    for (std::uint8_t code = 0; code < size_labels.size(); ++code) {
        if (size_labels[code] == compact) {
            return code;
        }
    }
    return std::nullopt;
}

std::expected<std::optional<Retargeted>, std::string> retarget_image(std::span<const std::uint8_t> image,
                                                                     std::uint8_t code) {
    if (image.size() < esp_header_size) {
        return std::unexpected(fmt::format("image too short: {} bytes", image.size()));
    }
    if (image[0] != esp_image_magic) {
        return std::unexpected(fmt::format("not an ESP image: magic 0x{:02x}", image[0]));
    }
    const std::uint8_t old_byte = image[size_byte];
    if ((old_byte >> 4U) == code) {
        return std::nullopt;
    }
    Retargeted changed{Bytes(image.begin(), image.end()), std::nullopt};
    if ((old_byte & 0x80U) == 0) {
        changed.from = static_cast<std::uint8_t>(old_byte >> 4U);
    }
    changed.bytes[size_byte] = static_cast<std::uint8_t>((code << 4U) | (old_byte & 0x0FU));
    if (image[hash_flag_byte] == 1) {
        if (image.size() < esp_header_size + esp_digest_size) {
            return std::unexpected(fmt::format("image claims an appended hash but is only {} bytes", image.size()));
        }
        const std::size_t covered = changed.bytes.size() - esp_digest_size;
        unsigned int length = 0;
        if (EVP_Digest(changed.bytes.data(), covered, changed.bytes.data() + covered, &length, EVP_sha256(), nullptr) !=
                1 ||
            length != esp_digest_size) {
            return std::unexpected(std::string("SHA-256 digest failed"));
        }
    }
    return changed;
}

}  // namespace vokta::firmware_flash
