// The base-map image decoders under libFuzzer: JPEG, PNG and WebP files as received from a user
// or the phone, and the re-encode of whatever decodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/basemaps/image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::core::basemaps;
    // A small pixel budget: headers may claim any size, and the refusal is what is under test.
    constexpr std::size_t kBudget = 16u * 1024 * 1024;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto image = decode_image(bytes, kBudget);
    if (!image) {
        return 0;
    }
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4 || image->pixels.size() > kBudget) {
        __builtin_trap();  // the pixels are exactly the declared size, within the budget
    }
    if (image->pixels.size() > 256u * 256 * 4) {
        return 0;
    }
    const auto rgb = flatten_on_white(*image);
    const auto jpeg = encode_jpeg(rgb, image->width, image->height, 60);
    if (!jpeg) {
        __builtin_trap();  // a decoded image within the JPEG's limits always encodes
    }
    const auto again = decode_image(*jpeg, kBudget);
    if (!again || again->width != image->width || again->height != image->height) {
        __builtin_trap();
    }
    return 0;
}
