#pragma once
// The built web app compiled into the program: one Brotli-compressed entry per file, keyed by its
// path ("/index.html", "/assets/index-<hash>.js"), and the script hashes a page policy names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell/asset_source.hpp"

namespace vokta::lib {

struct EmbeddedAsset {
    std::string_view key;  // begins with "/"
    const std::uint8_t* compressed;
    std::size_t compressed_size;
};

class AssetTable : public platform::window_shell::AssetSource {
public:
    AssetTable(std::span<const EmbeddedAsset> entries, std::span<const std::string_view> script_hashes);

    // The decompressed bytes; nothing when the key is absent or the bytes do not decompress.
    // Takes the key with or without its leading "/".
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;

    std::span<const EmbeddedAsset> entries() const { return entries_; }

    // "'sha256-<base64>'" expressions: the global list, then the page's own (none here).
    std::vector<std::string> script_hashes(std::string_view page) const;
    std::vector<std::string> style_hashes(std::string_view page) const;

private:
    std::span<const EmbeddedAsset> entries_;  // sorted by key
    std::span<const std::string_view> script_hashes_;
};

// The table generated from the web app's build output when the program is built.
const AssetTable& embedded_web_app();

}  // namespace vokta::lib
