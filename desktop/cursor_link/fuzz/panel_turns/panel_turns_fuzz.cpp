// Feeds arbitrary bytes as panel-turns.json and checks what the sweep and the web app rely on:
// loading never fails loudly, a loaded store saves and loads back unchanged, and a forget writes
// a store that still holds every other entry.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "desktop/cursor_link/panel_turn_store.hpp"
#include "platform/private_folder.hpp"
#include "platform/random.hpp"

namespace {

using namespace vokta::cursor_link;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "panel turns fuzz: %s\n", what);
        std::abort();
    }
}

const AppFiles& files() {
    static const AppFiles instance = [] {
        // A folder of its own, made fresh: never one another user could have made first.
        const auto folder = vokta::platform::make_private_temp_folder("vokta-panel-turns-fuzz-");
        require(folder.has_value(), "no private scratch folder");
        return AppFiles{*folder, nullptr, &vokta::platform::system_random()};
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = *files().app_data_dir;
    std::ofstream(folder / panel_turn::kPanelTurnFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const panel_turn::PanelTurnStore loaded = panel_turn::load(folder);
    if (loaded.entries.empty()) return 0;
    panel_turn::PanelTurnStore saved = loaded;
    saved.version = 1;
    require(!panel_turn::save(folder, saved, vokta::platform::system_random()), "a loaded store does not save");
    require(panel_turn::load(folder) == saved, "a saved store loads back changed");
    // A forget of a key the file does not hold leaves its entries as they were.
    if (saved.entries.contains(panel_turn::key_for("\x01", 1, 1))) return 0;
    require(!panel_turn::forget(files(), "\x01", 1, 1), "a forget of an absent key fails");
    require(panel_turn::load(folder).entries == saved.entries, "a forget of an absent key changed the entries");
    return 0;
}
