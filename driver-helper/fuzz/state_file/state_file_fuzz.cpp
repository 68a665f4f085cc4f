// Feeds arbitrary text to the reader of recovery-state files and checks that a state it accepts
// is written in a form that reads back to the same text, and that a refusal names its code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "driver-helper/recovery_points.hpp"
#include "driver-helper/recovery_state.hpp"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "state file fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vokta::driver_helper;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto state = bind::decode_state(text);
    if (!state) {
        require(state.error().code == "state_decode", "a refusal with another code");
        return 0;
    }
    (void)bind::recovery_point_entry(*state, "state.json");
    const auto written = bind::encode_state(*state);
    if (!written) return 0;  // text that is not UTF-8 is refused on writing
    const auto again = bind::decode_state(*written);
    require(again.has_value(), "a written state does not read back");
    require(bind::encode_state(*again).value_or("") == *written, "a state changes on its way round");
    return 0;
}
