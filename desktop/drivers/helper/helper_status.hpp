#pragma once
// What the start-up learns from the driver helper's `status` answer: whether it can repair the
// firewall rules of the LAN services. Written once by the setup hook, read by the firewall code.
#include <atomic>

#include "common/json/value.hpp"
#include "desktop/drivers/helper/helper_state.hpp"

namespace vokta::helper {

struct HelperCapabilities {
    std::atomic<bool> firewall_repair{false};
};

// True when any element of the array is the text "firewall-repair-v1".
bool has_repair_capability(const json::Value& capabilities);

// A status answer of protocol 2 or later that lists the firewall repair capability.
bool supports_firewall_repair(const json::Value& answer);

// Runs `status` plainly for at most 10 s and stores the result; a failed run counts as no repair.
void check_helper_status(DriverHelperState& state, HelperCapabilities& capabilities);

}  // namespace vokta::helper
