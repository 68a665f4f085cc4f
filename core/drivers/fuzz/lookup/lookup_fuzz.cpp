// A lookup answer's body from the service: read into an outcome or refused, never more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/drivers/lookup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)vokta::core::drivers::client::read_lookup_answer(body);
    return 0;
}
