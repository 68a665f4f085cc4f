#include "desktop/runtime_engine/engine_bridge/screen_orientation.hpp"

#include <array>
#include <utility>

namespace vokta::runtime_engine::engine_bridge {

namespace {

constexpr std::array<std::string_view, 4> texts = {"portrait", "portraitInverted", "landscapeRight", "landscapeLeft"};

}  // namespace

std::optional<ScreenOrientation> orientation_from_text(std::string_view text) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return static_cast<ScreenOrientation>(i);
        }
    }
    return std::nullopt;
}

std::string_view orientation_text(ScreenOrientation orientation) { return texts.at(std::to_underlying(orientation)); }

std::uint8_t orientation_byte(std::optional<ScreenOrientation> orientation) {
    return orientation ? std::to_underlying(*orientation) : no_orientation;
}

std::optional<ScreenOrientation> orientation_from_byte(std::uint8_t byte) {
    if (byte < texts.size()) {
        return static_cast<ScreenOrientation>(byte);
    }
    return std::nullopt;
}

}  // namespace vokta::runtime_engine::engine_bridge
