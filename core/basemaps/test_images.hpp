#pragma once
// Small images made in the test itself: PNG through libpng, WebP through libwebp; and small
// files whose header claims a size their data does not have.
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/basemaps/image_codec.hpp"

namespace vokta::core::basemaps::testing {

// `width` x `height` pixels of one RGBA colour.
inline std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    }
    return pixels;
}

inline std::string png_file(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline std::string webp_file(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
    std::uint8_t* data = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                                    static_cast<int>(width * 4), &data);
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// A 1x1 PNG whose header (IHDR, with its checksum made again) claims `width` x `height`.
inline std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    std::string png = png_file(1, 1, solid(1, 1, {0, 0, 0, 255}));
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return png;
}

// An 8x8 JPEG whose frame header (SOF0) claims `width` x `height` (each below 65536).
inline std::string jpeg_claiming(std::uint32_t width, std::uint32_t height) {
    std::string jpeg = encode_jpeg(std::vector<std::uint8_t>(8 * 8 * 3, 128), 8, 8, 90).value();
    const std::size_t frame = jpeg.find("\xFF\xC0");
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width);
    return jpeg;
}

// A 1x1 lossless WebP whose VP8L header claims `width` x `height` (each at most 16384).
inline std::string webp_claiming(std::uint32_t width, std::uint32_t height) {
    std::string webp = webp_file(1, 1, solid(1, 1, {0, 0, 0, 255}));
    // After the signature byte: 14 bits width - 1, 14 bits height - 1, then alpha and version.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(webp[21 + i])) << (8 * i);
    bits = (bits & ~0x0FFFFFFFu) | (width - 1) | ((height - 1) << 14);
    for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<char>(bits >> (8 * i));
    return webp;
}

}  // namespace vokta::core::basemaps::testing
