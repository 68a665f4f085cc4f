#include "desktop/bridge/esp32_route/backoff.hpp"

#include <array>
#include <limits>
#include <vector>

#include "common/siphash.hpp"

namespace vokta::esp32_route {

namespace {

constexpr std::array<double, 7> kBackoffSeconds{0.0, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0};

std::uint32_t next_attempt(std::uint32_t attempts_before) {
    return attempts_before == std::numeric_limits<std::uint32_t>::max() ? attempts_before : attempts_before + 1;
}

}  // namespace

Seconds backoff_base(std::uint32_t attempts_before) {
    return Seconds(kBackoffSeconds[std::min<std::size_t>(attempts_before, kBackoffSeconds.size() - 1)]);
}

double jitter_factor(std::string_view port, std::uint32_t attempt) {
    std::vector<std::uint8_t> bytes(port.begin(), port.end());
    bytes.push_back(0xFF);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(attempt >> shift));
    const auto hash = common::siphash_1_3(common::SipKey{}, bytes);
    return static_cast<double>(80 + hash % 41) / 100.0;
}

Seconds retry_delay(std::string_view port, std::uint32_t attempts_before) {
    return backoff_base(attempts_before) * jitter_factor(port, next_attempt(attempts_before));
}

}  // namespace vokta::esp32_route
