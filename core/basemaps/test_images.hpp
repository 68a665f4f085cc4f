#pragma once
// Small images made in the test itself: PNG through libpng, WebP through libwebp.
#include <png.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vokta::core::basemaps::testing {

// `width` x `height` pixels of one RGBA colour.
inline std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height,
                                       std::vector<std::uint8_t> rgba) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    }
    return pixels;
}

inline std::string png_file(std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& rgba) {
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

inline std::string webp_file(std::uint32_t width, std::uint32_t height,
                             const std::vector<std::uint8_t>& rgba) {
    std::uint8_t* data = nullptr;
    const std::size_t size =
        WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                               static_cast<int>(width * 4), &data);
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

}  // namespace vokta::core::basemaps::testing
