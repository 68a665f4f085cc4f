#pragma once
// The bytes of a touch report as the I/O trace keeps them, held inline (the 11-byte and the
// 50-byte forms both fit), so that tracing a report allocates nothing on the engine thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vokta::runtime_engine::engine_bridge {

class TracedReport {
public:
    static constexpr std::size_t capacity = 50;

    TracedReport() = default;
    // Bytes past the capacity are not kept; no traced form has them.
    TracedReport(std::span<const std::uint8_t> bytes)  // NOLINT(google-explicit-constructor)
        : size_(static_cast<std::uint8_t>(std::min(bytes.size(), capacity))) {
        std::copy_n(bytes.begin(), size_, bytes_.begin());
    }
    TracedReport(const std::vector<std::uint8_t>& bytes)  // NOLINT(google-explicit-constructor)
        : TracedReport(std::span<const std::uint8_t>(bytes)) {}

    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
    [[nodiscard]] std::size_t size() const { return size_; }

    friend bool operator==(const TracedReport& a, std::span<const std::uint8_t> b) {
        return std::ranges::equal(a.bytes(), b);
    }

private:
    std::array<std::uint8_t, capacity> bytes_{};
    std::uint8_t size_ = 0;
};

}  // namespace vokta::runtime_engine::engine_bridge
