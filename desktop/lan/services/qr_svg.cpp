#include "desktop/lan/services/qr_svg.hpp"

#include <qrcodegen.hpp>

#include <stdexcept>

namespace vokta::lan_upload {
namespace {

constexpr int quiet_zone = 4;

}  // namespace

std::expected<QrSymbol, std::string> encode_qr(std::string_view text) {
    try {
        // The automatic segmenting reads a C string; a text with a NUL byte goes as bytes.
        const std::string owned(text);
        const auto segments = owned.find('\0') == std::string::npos
                                  ? qrcodegen::QrSegment::makeSegments(owned.c_str())
                                  : std::vector<qrcodegen::QrSegment>{qrcodegen::QrSegment::makeBytes(
                                        std::vector<std::uint8_t>(owned.begin(), owned.end()))};
        const auto code = qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::MEDIUM,
                                                            qrcodegen::QrCode::MIN_VERSION,
                                                            qrcodegen::QrCode::MAX_VERSION, -1, false);
        QrSymbol symbol;
        symbol.width = code.getSize();
        symbol.dark.reserve(static_cast<std::size_t>(symbol.width) * static_cast<std::size_t>(symbol.width));
        for (int y = 0; y < symbol.width; ++y) {
            for (int x = 0; x < symbol.width; ++x) symbol.dark.push_back(code.getModule(x, y));
        }
        return symbol;
    } catch (const std::length_error&) {
        return std::unexpected(std::string("qr_encode_failed"));
    }
}

std::string qr_symbol_svg(const QrSymbol& symbol) {
    const std::string n = std::to_string(symbol.width + 2 * quiet_zone);
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )" + n + " " + n +
                      R"(" shape-rendering="crispEdges" width="100%" height="100%"><rect width=")" + n +
                      R"(" height=")" + n + R"(" fill="#fff"/><g fill="#000">)";
    for (int y = 0; y < symbol.width; ++y) {
        for (int x = 0; x < symbol.width; ++x) {
            if (!symbol.dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(symbol.width) +
                             static_cast<std::size_t>(x)]) {
                continue;
            }
            out += R"(<rect x=")" + std::to_string(x + quiet_zone) + R"(" y=")" + std::to_string(y + quiet_zone) +
                   R"(" width="1" height="1"/>)";
        }
    }
    out += "</g></svg>";
    return out;
}

std::expected<std::string, std::string> qr_svg(std::string_view text) {
    auto symbol = encode_qr(text);
    if (!symbol) return std::unexpected(std::move(symbol.error()));
    return qr_symbol_svg(*symbol);
}

}  // namespace vokta::lan_upload
