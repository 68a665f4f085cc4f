// Feeds arbitrary text to the readers of com.json and networks.json; a network file that reads
// keeps every connection it lists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/network_list/machine_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vokta::platform::parse_com_file(text);
    const auto networks = vokta::platform::parse_networks_file(text);
    if (networks && text.find("connections") == std::string_view::npos && !networks->connections.empty()) {
        std::fprintf(stderr, "network file fuzz: connections from a text without them\n");
        std::abort();
    }
    return 0;
}
