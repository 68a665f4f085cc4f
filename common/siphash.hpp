#pragma once
// SipHash over bytes with a 128-bit key, for values that must be the same on every run and
// every machine (back-off jitter, say), not for secrets.
#include <array>
#include <cstdint>
#include <span>

namespace vokta::common {

using SipKey = std::array<std::uint8_t, 16>;

// SipHash-c-d; the 8 output bytes read little-endian.
std::uint64_t siphash(unsigned c_rounds, unsigned d_rounds, const SipKey& key, std::span<const std::uint8_t> bytes);

inline std::uint64_t siphash_1_3(const SipKey& key, std::span<const std::uint8_t> bytes) {
    return siphash(1, 3, key, bytes);
}

}  // namespace vokta::common
