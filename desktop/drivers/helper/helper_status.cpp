#include "desktop/drivers/helper/helper_status.hpp"

#include <nlohmann/json.hpp>

#include "desktop/drivers/helper/helper_runner.hpp"

namespace vokta::helper {

bool has_repair_capability(const json::Value& capabilities) {
    if (!capabilities.is_array()) return false;
    for (const auto& element : capabilities) {
        if (element.is_string() && element.get<std::string>() == "firewall-repair-v1") return true;
    }
    return false;
}

bool supports_firewall_repair(const json::Value& answer) {
    if (!answer.is_object()) return false;
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return false;
    const auto kind = data->find("kind");
    if (kind == data->end() || !kind->is_string() || kind->get<std::string>() != "status") return false;
    const auto version = data->find("protocol_version");
    if (version == data->end() || !version->is_number_unsigned() || version->get<std::uint64_t>() < 2) return false;
    const auto capabilities = data->find("capabilities");
    return capabilities != data->end() && has_repair_capability(*capabilities);
}

void check_helper_status(DriverHelperState& state, HelperCapabilities& capabilities) {
    const auto answer = run_helper(state, {"status"}, std::chrono::seconds(10));
    capabilities.firewall_repair.store(answer && supports_firewall_repair(*answer), std::memory_order_release);
}

}  // namespace vokta::helper
