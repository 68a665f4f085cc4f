#pragma once
// Byte strings the bridge firmware tests share: two frames whose bytes are known by heart, and
// small helpers to spell byte strings.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vokta::testing::bridge_firmware::wire_test_support {

using Bytes = std::vector<std::uint8_t>;

// The liveness probe and a cursor frame of eight zero bytes, CRC included.
inline const Bytes probe_frame{0xA5, 0x5A, 0x7F, 0x00, 0x00, 0x00, 0x5B, 0x12};
inline const Bytes zero_cursor_frame{0xA5, 0x5A, 0x02, 0x00, 0x08, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x58, 0xC8};

inline Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace vokta::testing::bridge_firmware::wire_test_support
