// Feeds arbitrary text to the readers of com.json and networks.json: each reads it or refuses it,
// and reads it the same way again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/network_list/machine_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (vokta::platform::parse_com_file(text) != vokta::platform::parse_com_file(text)) {
        std::fprintf(stderr, "machine files fuzz: com.json read two ways\n");
        std::abort();
    }
    const auto first = vokta::platform::parse_networks_file(text);
    const auto second = vokta::platform::parse_networks_file(text);
    if (first.has_value() != second.has_value() || (first && first->connections != second->connections)) {
        std::fprintf(stderr, "machine files fuzz: networks.json read two ways\n");
        std::abort();
    }
    return 0;
}
