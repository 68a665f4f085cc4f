#pragma once
// The web app's files as the shell's asset protocol sees them, and how a request path finds one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::platform::window_shell {

class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The file's bytes by key ("index.html", "assets/app.js": no leading "/"), or nothing when
    // the file is absent or unreadable.
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
};

struct ServedAsset {
    std::string key;
    std::vector<std::uint8_t> bytes;
    std::string_view mime_type;
};

// The path is cut at "?" or "#"; one trailing "/" and one leading "/" go; empty means
// "index.html"; then the key, the key + ".html", the key + "/index.html" and finally
// "index.html" are tried. Nothing when even the entry page is absent.
std::optional<ServedAsset> serve_asset(const AssetSource& source, std::string_view request_path);

// By file extension; "application/octet-stream" for anything unknown.
std::string_view mime_type_for(std::string_view key);

}  // namespace vokta::platform::window_shell
