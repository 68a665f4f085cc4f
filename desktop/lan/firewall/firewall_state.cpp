#include "desktop/lan/firewall/firewall_state.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "common/json/decode.hpp"
#include "desktop/lan/firewall/canonical_text.hpp"
#include "desktop/lan/firewall/firewall_reader.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/known_folders.hpp"

namespace vokta::firewall {
namespace {

std::uint32_t address_value(const platform::Ipv4Address& address) {
    return std::uint32_t{address.octets[0]} << 24 | std::uint32_t{address.octets[1]} << 16 |
           std::uint32_t{address.octets[2]} << 8 | std::uint32_t{address.octets[3]};
}

json::Value network_view(const lan_network::SelectedLanInterface& selected, const lan_network::SelectionView& scan) {
    json::Value out = json::Value::object();
    out["interfaceId"] = selected.interface_id;
    out["name"] = selected.name;
    out["networkNames"] = selected.network_names;
    out["kind"] = json::encode(selected.kind);
    out["ipv4"] = selected.ipv4.text();
    out["prefixLength"] = selected.prefix_length;
    out["profiles"] = profile_words(selected.profiles);
    out["selectionReason"] = json::encode(scan.selection_reason);
    out["requiresConfirmation"] = scan.requires_confirmation;
    return out;
}

// SHA-256 of a text written in pieces into `text()`: the pieces are hashed whenever enough of
// them gathered, so the canonical text of a large snapshot is never held whole.
class Fingerprinter {
public:
    // What gathers in text() before it is hashed.
    static constexpr std::size_t chunk = 32 * 1024;

    Fingerprinter() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }

    std::string& text() { return text_; }

    // A whole piece, hashed without a copy.
    void hash(std::string_view piece) {
        hash_text();
        if (ok_) ok_ = EVP_DigestUpdate(context_.get(), piece.data(), piece.size()) == 1;
    }

    // Call between pieces: hashes what gathered once it passes the chunk size.
    void hash_if_full() {
        if (text_.size() >= chunk) hash_text();
    }

    // "sha256:" and the digest; "sha256:" alone when the digest could not be made.
    std::string finish() {
        hash_text();
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) length = 0;
        static constexpr char hex[] = "0123456789abcdef";
        std::string out = "sha256:";
        for (unsigned int i = 0; i < length; ++i) {
            out.push_back(hex[digest[i] >> 4]);
            out.push_back(hex[digest[i] & 0xF]);
        }
        return out;
    }

private:
    void hash_text() {
        if (ok_ && !text_.empty()) ok_ = EVP_DigestUpdate(context_.get(), text_.data(), text_.size()) == 1;
        text_.clear();
    }

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    bool ok_ = false;
    std::string text_;
};

void append_policies(std::string& out, const std::vector<FirewallProfilePolicy>& policies) {
    canonical::list(out, policies, [&](const FirewallProfilePolicy& policy) { append_policy_json(out, policy); });
}

std::string_view detail_source(std::string_view source_word) {
    static constexpr std::pair<std::string_view, std::string_view> words[] = {
        {"local", "Local"},         {"group_policy", "GroupPolicy"}, {"dynamic", "Dynamic"},
        {"generated", "Generated"}, {"hardcoded", "Hardcoded"},
    };
    for (const auto& [word, detail] : words) {
        if (word == source_word) return detail;
    }
    return "Unknown";
}

json::Value planned_action(std::string_view kind, Protocol protocol, NetworkProfile profile, std::string_view rule,
                           std::string detail) {
    json::Value out = json::Value::object();
    out["kind"] = std::string(kind);
    out["protocol"] = std::string(protocol_word(protocol));
    out["profile"] = std::string(profile_word(profile));
    out["ruleName"] = std::string(rule);
    out["detail"] = std::move(detail);
    return out;
}

}  // namespace

ExePaths executable_paths() {
    const auto exe = platform::current_exe();
    if (!exe) return {};
    return executable_paths_of(exe->string());
}

ExePaths executable_paths_of(std::string raw) {
    ExePaths out;
    out.raw = std::move(raw);
    const auto resolved = platform::program_final_path(out.raw);
    std::string_view normalized = resolved ? *resolved : out.raw;
    if (normalized.starts_with("\\\\?\\")) normalized.remove_prefix(4);
    out.normalized = ascii_lower(normalized);
    return out;
}

FirewallServices host_firewall_services(std::shared_ptr<win_com::ComWorker> worker) {
    FirewallServices services;
    services.inspect =
        [worker = std::move(worker)](const std::vector<NetworkProfile>& profiles,
                                     std::string_view alias) -> std::expected<FirewallSnapshot, std::string> {
        if (!worker) return std::unexpected(std::string("no COM worker"));
        return run_firewall_job(*worker, profiles, alias);
    };
    services.exe_paths = [] { return executable_paths(); };
    services.facility_present = [] { return platform::firewall_facility_present(); };
    return services;
}

void FirewallState::clear_cache() {
    const std::lock_guard lock(mutex_);
    cached_.reset();
}

namespace {

bool keys_sorted(const json::Value& value) {
    if (value.is_array()) return std::ranges::all_of(value, [](const json::Value& item) { return keys_sorted(item); });
    if (!value.is_object()) return true;
    const std::string* previous = nullptr;
    for (const auto& [key, member] : value.items()) {
        if (previous && !(*previous < key)) return false;
        if (!keys_sorted(member)) return false;
        previous = &key;
    }
    return true;
}

}  // namespace

std::string canonical_json(const json::Value& value) {
    // Map objects are sorted already; only other values need a sorted copy.
    if (keys_sorted(value)) return json::to_string(value);
    json::Value sorted = value;
    json::sort_keys(sorted);
    return json::to_string(sorted);
}

std::string fingerprint(std::string_view text) {
    Fingerprinter print;
    print.hash(text);
    return print.finish();
}

std::string inspection_fingerprint(const std::vector<NetworkProfile>& evaluated, std::string_view exe,
                                   std::string_view interface_id, const FirewallSnapshot& snapshot) {
    Fingerprinter print;
    std::string& out = print.text();
    out.reserve(2 * Fingerprinter::chunk);
    out.append(R"({"evaluated":)");
    append_profile_words(out, evaluated);
    out.append(R"(,"exe":)");
    canonical::quoted(out, exe);
    out.append(R"(,"interface":)");
    canonical::quoted(out, interface_id);
    out.append(R"(,"policies":)");
    append_policies(out, snapshot.profile_policies);
    out.append(R"(,"rules":[)");
    for (std::size_t i = 0; i < snapshot.rules.size(); ++i) {
        if (i != 0) out.push_back(',');
        append_rule_json(out, snapshot.rules[i]);
        print.hash_if_full();
    }
    out.append("]}");
    return print.finish();
}

json::Value failed_inspection(std::uint64_t generation, const std::optional<json::Value>& network,
                              std::string_view raw_exe, std::string_view reason, std::uint16_t tcp_port,
                              std::uint16_t udp_port) {
    const auto port_result = [&](std::uint16_t port) {
        FirewallPortResult result;
        result.port = port;
        result.reason_codes = {std::string(reason)};
        return port_result_json(result);
    };
    json::Value out = json::Value::object();
    out["generation"] = generation;
    out["inspectionFingerprint"] = fingerprint("failed:" + std::to_string(generation) + ":" + std::string(reason));
    out["selectedNetwork"] = network ? *network : json::Value();
    out["activeProfiles"] = json::Value::array();
    out["evaluatedProfiles"] = json::Value::array();
    out["exePath"] = std::string(raw_exe);
    json::Value policy = json::Value::object();
    policy["localPolicyModifyState"] = "unknown";
    policy["profiles"] = json::Value::array();
    out["policy"] = std::move(policy);
    out["tcp"] = port_result(tcp_port);
    out["udp"] = port_result(udp_port);
    out["rules"] = json::Value::array();
    out["diagnosticWarnings"] = json::Value::array({std::string(reason)});
    return out;
}

json::Value preflight(std::string_view interface_id, lan_network::LanSelectionState& selection, const PortReader& ports,
                      FirewallState& state) {
    const ExePaths exe = state.services_.exe_paths();
    const lan_network::SelectionView scan = lan_network::scan_candidates(selection);
    const std::uint64_t generation = scan.generation;
    const LanPorts lan = ports();
    const auto selected = lan_network::selected_candidate(selection);
    const auto failed = [&](const std::optional<json::Value>& view, std::string_view reason) {
        return failed_inspection(generation, view, exe.raw, reason, lan.listening.value_or(0), lan.cursor.value_or(0));
    };
    const std::optional<json::Value> view = selected ? std::optional(network_view(*selected, scan)) : std::nullopt;
    if (!state.services_.facility_present()) {
        // Nothing to inspect on this system: no verdict the web app would show a banner for.
        auto report = failed(view, "firewall_unavailable");
        for (const char* port : {"tcp", "udp"})
            report[port]["verdict"] = std::string(verdict_word(FirewallVerdict::UnsupportedPlatform));
        return report;
    }
    if (!selected) return failed(std::nullopt, "no_lan_candidate");
    if (!equals_ascii_ci(interface_id, selected->interface_id)) return failed(view, "stale_network_selection");
    {
        const std::lock_guard lock(state.mutex_);
        const auto& cached = state.cached_;
        if (cached && cached->generation == generation && cached->listening == lan.listening &&
            cached->cursor == lan.cursor && equals_ascii_ci(cached->interface_id, interface_id)) {
            return cached->inspection;
        }
    }
    auto snapshot = state.services_.inspect(selected->profiles, selected->name);
    if (!snapshot) return failed(view, "com_inspection_failed");

    const FirewallEvalContext context{selected->interface_id,  selected->name,
                                      exe.normalized,          address_value(selected->ipv4),
                                      selected->prefix_length, interface_type_of(selected->kind)};
    const bool capable = state.repair_capable();
    auto tcp = evaluate_port(lan.listening, Protocol::Tcp, snapshot->profile_policies, snapshot->rules, context,
                             capable);
    auto udp = evaluate_port(lan.cursor, Protocol::Udp, snapshot->profile_policies, snapshot->rules, context, capable);

    json::Value report = json::Value::object();
    report["generation"] = generation;
    report["inspectionFingerprint"] = inspection_fingerprint(selected->profiles, exe.normalized, interface_id,
                                                             *snapshot);
    report["selectedNetwork"] = *view;
    report["activeProfiles"] = profile_words(snapshot->active_profiles);
    report["evaluatedProfiles"] = profile_words(selected->profiles);
    report["exePath"] = exe.raw;
    report["policy"] = policy_view_json(*snapshot);
    report["tcp"] = port_result_json(tcp);
    report["udp"] = port_result_json(udp);
    report["rules"] = rule_views_json(*snapshot, context, selected->profiles, lan.listening);
    report["diagnosticWarnings"] = snapshot->warnings;

    const std::lock_guard lock(state.mutex_);
    state.cached_ = FirewallState::Cached{
        exe.normalized,     std::string(interface_id),  generation,     lan.listening,  lan.cursor,
        selected->profiles, snapshot->profile_policies, std::move(tcp), std::move(udp), report};
    return report;
}

// Builds the plan from the cached inspection under the state's lock.
struct PlanBuilder {
    static std::expected<RepairPlan, std::string> build(std::string_view interface_id, std::vector<Protocol> protocols,
                                                        std::uint64_t current_generation, FirewallState& state) {
        const std::lock_guard lock(state.mutex_);
        if (!state.cached_) return std::unexpected(std::string("no_preflight"));
        const FirewallState::Cached& cached = *state.cached_;
        if (!equals_ascii_ci(cached.interface_id, interface_id) || cached.generation != current_generation) {
            return std::unexpected(std::string("environment_changed"));
        }
        bool automatic = true;
        json::Value targets = json::Value::object();
        json::Value actions = json::Value::array();
        json::Value blockers = json::Value::array();
        json::Value blocks = json::Value::array();
        for (Protocol protocol : protocols) {
            const FirewallPortResult& result = protocol == Protocol::Tcp ? cached.tcp : cached.udp;
            const std::string word(protocol_word(protocol));
            if (result.repair_mode == RepairMode::ContactIt || result.repair_mode == RepairMode::Manual ||
                result.repair_mode == RepairMode::None) {
                blockers.push_back(word + "_not_repairable");
                automatic = false;
                continue;
            }
            if (result.repair_mode == RepairMode::ElevatedCheck) automatic = false;
            targets[word] = profile_words(result.target_profiles);
            for (NetworkProfile profile : result.target_profiles) {
                actions.push_back(planned_action("create_or_update_allow", protocol, profile,
                                                 managed_rule_name(protocol),
                                                 "LocalSubnet, ApplicationName=Vokta.exe, Enabled=true"));
            }
            const NetworkProfile first = result.target_profiles.empty() ? NetworkProfile::Public
                                                                        : result.target_profiles.front();
            for (const json::Value& rule : cached.inspection["rules"]) {
                const auto rule_protocol = rule["protocol"].get<std::string>();
                if (rule["action"] != "block" || rule["match"] != "matches" ||
                    (rule_protocol != word && rule_protocol != "any")) {
                    continue;
                }
                const auto source = detail_source(rule["source"].get<std::string>());
                const auto name = rule["name"].get<std::string>();
                actions.push_back(planned_action(source == "Unknown" ? "check_block_source" : "delete_block", protocol,
                                                 first, name, "source=" + std::string(source)));
                blocks.push_back(name);
            }
        }
        json::Value protocol_list = json::Value::array();
        for (Protocol protocol : protocols) protocol_list.push_back(std::string(protocol_word(protocol)));
        std::string text = R"({"blocksToRemove":)" + canonical_json(blocks) + R"(,"evaluated":)";
        append_profile_words(text, cached.evaluated);
        text.append(R"(,"exe":)");
        canonical::quoted(text, cached.exe);
        text.append(R"(,"interface":)");
        canonical::quoted(text, interface_id);
        text.append(R"(,"policies":)");
        append_policies(text, cached.policies);
        text.append(R"(,"protocols":)").append(canonical_json(protocol_list));
        text.append(R"(,"targetProfiles":)").append(canonical_json(targets)).push_back('}');
        const std::string plan_fingerprint = fingerprint(text);
        json::Value plan = json::Value::object();
        plan["basedOnInspectionFingerprint"] = cached.inspection["inspectionFingerprint"];
        plan["planFingerprint"] = plan_fingerprint;
        plan["protocols"] = std::move(protocol_list);
        plan["targetProfiles"] = std::move(targets);
        plan["automatic"] = automatic;
        plan["plannedActions"] = std::move(actions);
        plan["blockers"] = std::move(blockers);
        return RepairPlan{std::move(plan), plan_fingerprint, std::move(protocols)};
    }
};

std::expected<RepairPlan, std::string> build_repair_request(std::string_view interface_id,
                                                            const std::vector<Protocol>& protocols,
                                                            lan_network::LanSelectionState& selection,
                                                            const PortReader& ports, FirewallState& state) {
    if (protocols.empty()) return std::unexpected(std::string("empty_protocols"));
    std::vector<Protocol> sorted = protocols;
    std::ranges::sort(sorted);
    sorted.erase(std::ranges::unique(sorted).begin(), sorted.end());
    (void)preflight(interface_id, selection, ports, state);
    return PlanBuilder::build(interface_id, std::move(sorted), selection.generation(), state);
}

std::optional<std::vector<Protocol>> decode_protocols(const json::Value& value) {
    if (!value.is_array()) return std::nullopt;
    const auto word = [](const std::string& text) -> std::optional<Protocol> {
        if (text == "tcp") return Protocol::Tcp;
        if (text == "udp") return Protocol::Udp;
        return std::nullopt;
    };
    std::vector<Protocol> out;
    for (const json::Value& element : value) {
        std::optional<Protocol> protocol;
        if (element.is_string()) {
            protocol = word(element.get<std::string>());
        } else if (element.is_object() && element.size() == 1 && element.begin().value().is_null()) {
            protocol = word(element.begin().key());
        }
        if (!protocol) return std::nullopt;
        out.push_back(*protocol);
    }
    return out;
}

}  // namespace vokta::firewall
