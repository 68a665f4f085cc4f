// Feeds arbitrary file content to the version file reader and to the image checks of every
// segment, and checks what the flasher and the web app rely on: a version is 1 to 32 visible
// ASCII characters that the file holds as they are, and an accepted application image starts
// with the image magic.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "desktop/bridge/firmware/firmware_bundle.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "firmware file fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto version = vokta::firmware::parse_bundled_version(text)) {
        require(!version->empty() && version->size() <= 32, "version length out of bounds");
        for (const char ch : *version) {
            require(ch >= 0x21 && ch <= 0x7E, "version holds a character outside visible ASCII");
        }
        require(text.find(*version) != std::string_view::npos, "version is not a part of the file");
    }
    const std::span<const std::uint8_t> bytes(data, size);
    for (const auto& spec : vokta::firmware::firmware_segments) {
        const auto problem = vokta::firmware::segment_problem(spec, bytes);
        require(problem.has_value() == (size == 0 || (spec.esp_image && data[0] != vokta::firmware::esp_image_magic)),
                "segment check disagrees with the image rules");
    }
    return 0;
}
