// Feeds arbitrary bytes, as a phone would answer a string descriptor request, to the string and
// language-id decoders: the text is always valid UTF-8 and the ids never come from past the
// descriptor's own length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "common/utf8.hpp"
#include "pal/string_descriptor.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "string descriptor fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto text = vokta_pal::decode_string_descriptor(bytes)) {
        require(vokta::common::is_valid_utf8(*text), "a descriptor text that is no UTF-8");
        // Each UTF-16 unit gives at most three bytes of UTF-8.
        require(text->size() <= 3 * (size / 2), "a text longer than its descriptor allows");
    }
    const auto ids = vokta_pal::decode_language_ids(bytes);
    require(ids.size() <= size / 2, "more language ids than the bytes hold");
    return 0;
}
