#pragma once
// What the HID session answers for a report it accepted.
#include <chrono>
#include <cstdint>

namespace vokta::runtime_engine::engine_bridge {

struct HidSendReceipt {
    std::uint64_t seq = 0;                             // the report's sequence number
    std::chrono::steady_clock::time_point handed_over;  // when the session took it
    friend bool operator==(const HidSendReceipt&, const HidSendReceipt&) = default;
};

}  // namespace vokta::runtime_engine::engine_bridge
