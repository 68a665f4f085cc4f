// Stores two large images into the base-map cache in turn, for ever, so that a test can kill it
// in the middle of a write. Arguments: the cache folder and the base-map id.
#include <cstdio>
#include <string>

#include "desktop/account/basemaps/basemap_cache.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: basemap_cache_writer <folder> <base map id>\n");
        return 2;
    }
    constexpr std::size_t kBytes = 16 * 1024 * 1024;
    std::string first = "\xFF\xD8\xFF" + std::string(kBytes, 'a');
    std::string second = "\xFF\xD8\xFF" + std::string(kBytes, 'b');
    for (bool which = false;; which = !which) {
        const auto written = vokta::basemaps::write_cached_basemap(argv[1], argv[2], vokta::basemaps::Original{},
                                                                   which ? second : first, "image/jpeg");
        if (!written) {
            std::fprintf(stderr, "write failed: %s\n", written.error().message.value_or("").c_str());
            return 1;
        }
    }
}
