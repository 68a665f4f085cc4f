#pragma once
// The system random source (getrandom on Linux). Injected wherever a caller needs randomness,
// so tests can hand in a fixed sequence.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/error.hpp"

namespace vokta::platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills `out` completely with random bytes, or fails with the OS error.
    virtual Result<void> fill(std::span<std::uint8_t> out) = 0;
};

// The process-wide system random source.
RandomSource& system_random();

}  // namespace vokta::platform
