#pragma once
// A text as a QR code drawn in SVG, which the web app inserts as markup at any size: the LAN
// sessions' addresses, the phone app downloads, the cursor link's pairing offer and any text the
// web app asks for.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vokta::lan_upload {

// One QR symbol: its width in modules and its modules row by row, dark true.
struct QrSymbol {
    int width = 0;
    std::vector<bool> dark;
};

// The UTF-8 bytes of the text at error-correction level M in the smallest version that holds
// them (the level never raised), or "qr_encode_failed" when no version does.
std::expected<QrSymbol, std::string> encode_qr(std::string_view text);

// The symbol as one line of SVG, with a light quiet zone of 4 modules on every side.
std::string qr_symbol_svg(const QrSymbol& symbol);

// Both steps.
std::expected<std::string, std::string> qr_svg(std::string_view text);

}  // namespace vokta::lan_upload
