#include "testing/simulated_windows/firewall_machine.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vokta::testing {
namespace {

json::Value error_entry(std::string hresult) {
    json::Value error = json::Value::object();
    error["hresult"] = std::move(hresult);
    return error;
}

}  // namespace

FirewallMachine& FirewallMachine::rule(platform::RuleRecord rule) {
    firewall_.rules.push_back(std::move(rule));
    return *this;
}

FirewallMachine& FirewallMachine::failure(platform::FirewallOperation operation, std::optional<std::string> rule,
                                          std::uint32_t hresult, std::optional<std::uint32_t> times,
                                          std::optional<std::string> property) {
    firewall_.failures.push_back(
        platform::FirewallFailure{operation, std::move(rule), std::move(property), hresult, std::nullopt, times});
    return *this;
}

FirewallMachine& FirewallMachine::modify_state(std::int32_t state) {
    firewall_.modify_state = state;
    return *this;
}

FirewallMachine& FirewallMachine::connection(std::string adapter_id, std::int32_t category, bool connected) {
    json::Value entry = json::Value::object();
    entry["adapter_id"] = std::move(adapter_id);
    entry["connected"] = connected;
    entry["category"] = category;
    return connection(std::move(entry));
}

FirewallMachine& FirewallMachine::connection(json::Value entry) {
    connections_.push_back(std::move(entry));
    return *this;
}

FirewallMachine& FirewallMachine::network_list_error(std::string hresult) {
    network_error_ = std::move(hresult);
    return *this;
}

FirewallMachine& FirewallMachine::com_init_error(std::string hresult) {
    com_error_ = std::move(hresult);
    return *this;
}

void FirewallMachine::add_to(MachineBuilder& machine) const {
    machine.file(std::string(platform::firewall_file), platform::machine_firewall_text(firewall_));
    json::Value list = json::Value::object();
    if (network_error_) list["error"] = error_entry(*network_error_);
    list["connections"] = connections_;
    machine.file(std::string(platform::network_list_file), json::to_string(list));
    json::Value com = json::Value::object();
    if (com_error_) com["init_error"] = error_entry(*com_error_);
    machine.file(std::string(platform::com_file), json::to_string(com));
}

platform::MachineFirewall stored_firewall(const std::filesystem::path& machine_folder) {
    std::ifstream in(machine_folder / platform::firewall_file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    auto firewall = platform::parse_machine_firewall(text.str());
    if (!firewall) throw std::runtime_error("the simulation left an unreadable firewall: " + firewall.error());
    return std::move(*firewall);
}

namespace fixtures {

platform::RuleRecord managed_rule(std::string name, std::int32_t protocol, std::string program, std::int32_t profiles) {
    using platform::RuleNumber;
    using platform::RuleText;
    platform::RuleRecord rule = platform::RuleRecord::firewall_defaults();
    rule.text(RuleText::Name) = std::move(name);
    rule.text(RuleText::Description) = "Vokta managed LAN allow rule; schema=1; marker=vokta-firewall-managed-v1";
    rule.text(RuleText::ApplicationName) = std::move(program);
    rule.text(RuleText::RemoteAddresses) = "LocalSubnet";
    rule.text(RuleText::Grouping) = "Vokta";
    rule.number(RuleNumber::Protocol) = protocol;
    rule.number(RuleNumber::Profiles) = profiles;
    rule.enabled = true;
    return rule;
}

}  // namespace fixtures
}  // namespace vokta::testing
