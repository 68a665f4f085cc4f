// Feeds arbitrary first messages to the trail stream's admission check and requires it to admit
// exactly the token sent as text, nothing shorter, longer, binary or of another case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "desktop/diagnostics/trail_stream/trail_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view token = "0123456789abcdef4123456789abcdef";
    if (size == 0) {
        return 0;
    }
    const bool is_text = (data[0] & 1U) != 0;
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool admitted = vokta::trail_stream::admits(is_text, message, token);
    if (admitted != (is_text && message == token)) {
        std::fprintf(stderr, "token fuzz: admission differs from byte equality\n");
        std::abort();
    }
    return 0;
}
