// Feeds arbitrary text to the digest file reader and checks that a digest it takes is the
// text's first 64 hexadecimal digits, so nothing else in the file can choose the digest.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/hex.hpp"
#include "desktop/bridge/ch340/ch340_driver.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "digest fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto digest = vokta::ch340::parse_digest(text);
    if (!digest) {
        return 0;
    }
    const auto hex = vokta::common::hex_encode(*digest);
    std::string lowered(text);
    for (auto& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto at = lowered.find(hex);
    require(at != std::string::npos, "digest is not written in the text");
    for (std::size_t i = 0; i < at; ++i) {
        require(std::isxdigit(static_cast<unsigned char>(text[i])) == 0, "digest does not start at the first digit");
    }
    return 0;
}
