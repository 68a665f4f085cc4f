#include "core/basemaps/image_codec.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>

namespace vokta::core::basemaps {
namespace {

using Decoded = std::expected<RgbaImage, std::string>;

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

bool is_webp(std::string_view bytes) {
    return bytes.size() >= 12 && starts_with(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP";
}

// The size check made on the header's dimensions, before the pixels are decoded.
std::expected<std::size_t, std::string> pixel_bytes(std::uint64_t width, std::uint64_t height,
                                                    std::size_t max_decoded_bytes) {
    if (width == 0 || height == 0) {
        return std::unexpected(std::string("the image has no pixels"));
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Both sides are below 2^32, so the product cannot overflow 64 bits before the test.
    const std::uint64_t bytes = width * height;
    if (width > kMaxImageSide || height > kMaxImageSide || bytes > kMaxImagePixels) {
        return std::unexpected("the image of " + size + " pixels is larger than any screenshot (at most " +
                               std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImagePixels) +
                               " pixels)");
    }
    if (bytes > max_decoded_bytes / 4) {
        return std::unexpected("the decoded image of " + size + " pixels would exceed " +
                               std::to_string(max_decoded_bytes) + " bytes");
    }
    return static_cast<std::size_t>(bytes * 4);
}

struct TurboFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboHandle = std::unique_ptr<void, TurboFree>;

std::string turbo_error(void* handle) { return tjGetErrorStr2(handle); }

Decoded decode_jpeg(std::string_view bytes, std::size_t max_decoded_bytes) {
    const TurboHandle handle(tjInitDecompress());
    if (!handle) {
        return std::unexpected(std::string("the JPEG decoder could not start"));
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), data, bytes.size(), &width, &height, &subsampling, &colourspace) != 0) {
        return std::unexpected("JPEG: " + turbo_error(handle.get()));
    }
    const auto size = pixel_bytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                  max_decoded_bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    image.pixels.resize(*size);
    if (tjDecompress2(handle.get(), data, bytes.size(), image.pixels.data(), width, 0, height, TJPF_RGBA,
                      TJFLAG_STOPONWARNING) != 0) {
        return std::unexpected("JPEG: " + turbo_error(handle.get()));
    }
    return image;
}

struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

Decoded decode_png(std::string_view bytes, std::size_t max_decoded_bytes) {
    PngImage png;
    if (png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()) == 0) {
        return std::unexpected("PNG: " + std::string(png.image.message));
    }
    const auto size = pixel_bytes(png.image.width, png.image.height, max_decoded_bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    png.image.format = PNG_FORMAT_RGBA;
    RgbaImage image{png.image.width, png.image.height, {}};
    image.pixels.resize(*size);
    if (png_image_finish_read(&png.image, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        return std::unexpected("PNG: " + std::string(png.image.message));
    }
    return image;
}

Decoded decode_webp(std::string_view bytes, std::size_t max_decoded_bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) {
        return std::unexpected(std::string("WebP: the header cannot be read"));
    }
    if (features.has_animation != 0) {
        return std::unexpected(std::string("WebP: animated images are not supported"));
    }
    const auto size = pixel_bytes(static_cast<std::uint64_t>(features.width),
                                  static_cast<std::uint64_t>(features.height), max_decoded_bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    RgbaImage image{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height), {}};
    image.pixels.resize(*size);
    if (WebPDecodeRGBAInto(data, bytes.size(), image.pixels.data(), image.pixels.size(), features.width * 4) ==
        nullptr) {
        return std::unexpected(std::string("WebP: the image data is damaged"));
    }
    return image;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image(std::string_view bytes, std::size_t max_decoded_bytes) {
    if (starts_with(bytes, "\xFF\xD8\xFF")) {
        return decode_jpeg(bytes, max_decoded_bytes);
    }
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) {
        return decode_png(bytes, max_decoded_bytes);
    }
    if (is_webp(bytes)) {
        return decode_webp(bytes, max_decoded_bytes);
    }
    return std::unexpected(std::string("the image format is not recognised"));
}

std::vector<std::uint8_t> flatten_on_white(const RgbaImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() / 4 * 3);
    for (std::size_t at = 0; at + 3 < image.pixels.size(); at += 4) {
        const unsigned alpha = image.pixels[at + 3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const unsigned colour = image.pixels[at + channel];
            rgb.push_back(static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha)) / 255));
        }
    }
    return rgb;
}

std::expected<std::string, std::string> encode_jpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                                                    std::uint32_t height, int quality) {
    if (width > 65'535 || height > 65'535) {
        return std::unexpected("JPEG: a side of " + std::to_string(std::max(width, height)) +
                               " pixels is longer than the format allows (65535)");
    }
    if (rgb.size() != static_cast<std::size_t>(width) * height * 3) {
        return std::unexpected(std::string("JPEG: the pixel data does not match the size"));
    }
    const TurboHandle handle(tjInitCompress());
    if (!handle) {
        return std::unexpected(std::string("the JPEG encoder could not start"));
    }
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    const int failed = tjCompress2(handle.get(), rgb.data(), static_cast<int>(width), 0, static_cast<int>(height),
                                   TJPF_RGB, &out, &out_size, TJSAMP_420, quality, 0);
    const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(out, &tjFree);
    if (failed != 0) {
        return std::unexpected("JPEG: " + turbo_error(handle.get()));
    }
    return std::string(reinterpret_cast<const char*>(out), out_size);
}

}  // namespace vokta::core::basemaps
