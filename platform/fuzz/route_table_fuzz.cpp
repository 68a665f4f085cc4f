// Feeds arbitrary text to the routing table reader and asks it about every interface it names;
// no route comes out of a text with fewer lines than routes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/linux/route_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto routes = vokta::platform::linux_backend::parse_route_table(text);
    std::size_t lines = 0;
    for (const char ch : text) lines += ch == '\n' ? 1 : 0;
    if (routes.size() > lines) {
        std::fprintf(stderr, "route table fuzz: more routes than lines after the header\n");
        std::abort();
    }
    for (const auto& route : routes)
        (void)vokta::platform::linux_backend::interface_routing(routes, route.interface_name);
    return 0;
}
