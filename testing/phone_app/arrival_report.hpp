#pragma once
// The phone's measurement of how the desktop's cursor packets arrive, sent back in CDIAG: counted
// from the packets the double really received, so a desktop test of the cadence sees the cadence
// the desktop produced.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/phone_app/phone_messages.hpp"

namespace vokta::testing::phone_app {

struct StampedPacket {
    std::chrono::steady_clock::time_point at{};
    CursorPacket packet{};
};

struct ArrivalWindow {
    std::chrono::steady_clock::time_point start{};
    std::vector<StampedPacket> packets;  // in arrival order
};

struct ArrivalLabels {
    std::string kind = "latest";  // "run" for the answer to a requested run
    std::optional<std::string> request_id{};
    std::optional<std::string> run_id{};
    std::uint32_t target_hz = 125;
};

// The report JSON over the window up to `now`. Gap quantiles are nearest-rank over the gaps
// between consecutive arrivals; a pause of 250 ms or more before a visible packet counts as a
// resume; sequence numbers are compared modulo 65536.
std::string arrival_report_json(const ArrivalWindow& window, std::chrono::steady_clock::time_point now,
                                const ArrivalLabels& labels);

}  // namespace vokta::testing::phone_app
