#include "desktop/lan/firewall/firewall_repair.hpp"

#include <nlohmann/json.hpp>

#include "platform/uuid.hpp"

namespace vokta::firewall {
namespace {

json::Value desktop_answer(std::string_view code, std::string_view message, std::string_view trace_id) {
    json::Value error = json::Value::object();
    error["code"] = std::string(code);
    error["message"] = std::string(message);
    json::Value out = json::Value::object();
    out["error"] = std::move(error);
    out["ok"] = false;
    out["trace_id"] = std::string(trace_id);
    return out;
}

// Failures that say the installed helper does not speak this protocol.
bool incompatible_helper(std::string_view code) {
    return code == "helper_decode_failed" || code == "helper_empty_output" || code == "helper_spawn_failed";
}

}  // namespace

json::Value run_repair(const RepairRequest& request, lan_network::LanSelectionState& selection, const PortReader& ports,
                       FirewallState& state, const ElevatedRun& run, platform::RandomSource& random) {
    // Without the system random source the call still has an id to answer with.
    const std::string trace_id = platform::uuid_v4(random).value_or("00000000-0000-4000-8000-000000000000");
    if (!state.repair_capable()) {
        return desktop_answer("helper_incompatible", "firewall repair capability unavailable", trace_id);
    }
    auto plan = build_repair_request(request.interface_id, request.protocols, selection, ports, state);
    if (!plan) return desktop_answer(plan.error(), "repair plan is no longer valid", trace_id);
    if (plan->plan_fingerprint != request.expected_plan_fingerprint) {
        return desktop_answer("environment_changed", "repair plan changed before elevation", trace_id);
    }
    std::vector<std::string> args = {"firewall-repair",
                                     "--trace-id",
                                     trace_id,
                                     "--exe-path",
                                     state.exe_paths().raw,
                                     "--interface-id",
                                     request.interface_id,
                                     "--expected-plan-fingerprint",
                                     request.expected_plan_fingerprint};
    for (Protocol protocol : plan->protocols) {
        args.emplace_back("--protocol");
        args.emplace_back(protocol_word(protocol));
    }
    auto answer = run(args, repair_timeout);
    state.clear_cache();
    if (answer) return std::move(*answer);
    const auto& failure = answer.error();
    return desktop_answer(incompatible_helper(failure.code) ? "helper_incompatible" : failure.code, failure.message,
                          trace_id);
}

}  // namespace vokta::firewall
