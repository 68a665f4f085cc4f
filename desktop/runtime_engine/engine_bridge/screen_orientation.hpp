#pragma once
// The four screen orientations and their texts. An optional orientation travels as one byte,
// 255 meaning none.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vokta::runtime_engine::engine_bridge {

enum class ScreenOrientation : std::uint8_t {
    portrait = 0,
    portrait_inverted = 1,
    landscape_right = 2,
    landscape_left = 3,
};

inline constexpr std::uint8_t no_orientation = 255;

// Exact, case-sensitive: "portrait", "portraitInverted", "landscapeRight", "landscapeLeft";
// anything else (the empty text too) is none.
std::optional<ScreenOrientation> orientation_from_text(std::string_view text);
std::string_view orientation_text(ScreenOrientation orientation);

// The one-byte form: 0..3, or 255 for none; any other byte reads as none.
std::uint8_t orientation_byte(std::optional<ScreenOrientation> orientation);
std::optional<ScreenOrientation> orientation_from_byte(std::uint8_t byte);

}  // namespace vokta::runtime_engine::engine_bridge
