// Feeds arbitrary text to the selection file's reader; an id it accepts is written back and reads
// back as the same id.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "desktop/lan/services/lan_network_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto id = vokta::lan_network::parse_persisted_selection(text);
    if (!id) return 0;
    if (vokta::lan_network::parse_persisted_selection(vokta::lan_network::persisted_selection_text(*id)) != id) {
        std::fprintf(stderr, "selection file fuzz: a written id does not read back\n");
        std::abort();
    }
    return 0;
}
