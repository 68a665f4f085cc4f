#pragma once
// A random source for tests that repeats a fixed byte sequence, so "random" output is predictable.
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/random.hpp"

namespace vokta::testing {

class SequenceRandom final : public platform::RandomSource {
public:
    explicit SequenceRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // An empty sequence yields zero bytes.
    platform::Result<void> fill(std::span<std::uint8_t> out) override {
        for (auto& byte : out) {
            byte = bytes_.empty() ? std::uint8_t{0} : bytes_[next_++ % bytes_.size()];
        }
        return {};
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

}  // namespace vokta::testing
