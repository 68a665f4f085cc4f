#pragma once
// The probe's capture modes as stored in one byte, and the log target of its capture work.
#include <cstdint>
#include <string_view>

namespace vokta::input_probe {

inline constexpr std::string_view win_target = "vokta_lib::native_capture_probe::win";

inline constexpr std::uint8_t mode_off = 0;
inline constexpr std::uint8_t mode_state1 = 1;
inline constexpr std::uint8_t mode_state2 = 2;

}  // namespace vokta::input_probe
