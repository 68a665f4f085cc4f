#pragma once
// Reading JPEG, PNG and WebP images (the format chosen from the leading bytes, never the name)
// into 8-bit RGBA, and writing 8-bit RGB as a baseline JPEG. The images come from outside.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::core::basemaps {

// The largest image read, checked from its header before a pixel is decoded. Screenshots stay
// well inside it: the largest phones and tablets give 3840x1644 and 2960x1848 (about 6 million
// pixels), a 4K screen 3840x2160 and an 8K screen 7680x4320 (33.2 million). A PNG or WebP of a
// few kilobytes can claim far more: 11585x11585 cost 904 MiB and 23 s of CPU to prepare.
inline constexpr std::uint32_t kMaxImageSide = 8192;
inline constexpr std::uint64_t kMaxImagePixels = 36'000'000;
// The most decoded pixel data (RGBA) one image may take: 144 MB, that of the largest image.
inline constexpr std::size_t kMaxDecodedBytes = kMaxImagePixels * 4;

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
};

// The image, or the reason it cannot be read. The size in the header is checked against the
// largest image and `max_decoded_bytes` before any pixel is decoded; the reason then names it.
std::expected<RgbaImage, std::string> decode_image(std::string_view bytes,
                                                   std::size_t max_decoded_bytes = kMaxDecodedBytes);

// Each colour painted over white by its alpha; the alpha dropped: 3 bytes a pixel.
std::vector<std::uint8_t> flatten_on_white(const RgbaImage& image);

// A baseline JFIF JPEG of 3-byte RGB pixels at `quality` (1-100), or the encoder's error text.
std::expected<std::string, std::string> encode_jpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                    std::uint32_t height, int quality);

}  // namespace vokta::core::basemaps
