// Feeds arbitrary text to the checked Base64 decoder and checks what its callers rely on: a text
// it accepts is the one canonical encoding of what it decoded to (so encoding gives it back),
// the plain decoder accepts exactly the same texts, and every refusal carries one of its four
// fault descriptions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/base64.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "base64 decode fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto checked = vokta::common::base64_decode_checked(text);
    const auto plain = vokta::common::base64_decode(text);
    require(checked.has_value() == plain.has_value(), "the two decoders disagree");
    if (checked) {
        require(*checked == *plain, "the two decoders decode differently");
        require(vokta::common::base64_encode(*checked) == text, "an accepted text is not canonical");
        require(checked->size() <= size / 4 * 3, "more bytes than the text can hold");
        return 0;
    }
    const std::string& fault = checked.error();
    require(fault.starts_with("Invalid symbol ") || fault.starts_with("Invalid last symbol ") ||
                fault.starts_with("Invalid input length: ") || fault == "Invalid padding",
            "an unknown fault description");
    return 0;
}
