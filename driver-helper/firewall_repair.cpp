#include "driver-helper/firewall_repair.hpp"

#include <system_error>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "driver-helper/device_interface.hpp"
#include "driver-helper/enumerate.hpp"
#include "driver-helper/firewall_rules.hpp"
#include "platform/firewall/network_list.hpp"
#include "platform/host.hpp"
#include "platform/known_folders.hpp"

namespace vokta::driver_helper::firewall {
namespace {

constexpr std::string_view kTarget = "vokta_driver_helper::firewall";

using platform::RuleNumber;
using platform::RuleText;

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += ';';
        out += text;
    }
    return out;
}

// One requested protocol: whether its managed rule was there and passed inspection, with which
// mask, and the mask the repair writes.
struct Plan {
    Protocol protocol;
    bool existed = false;
    std::int32_t old_mask = 0;
    std::int32_t new_mask = 0;
    // Set once the final step has removed the rule that was there.
    bool removed = false;
};

bool safe_mask(std::int32_t mask) {
    return mask != 0 && (mask & ~(platform::profile_private | platform::profile_public)) == 0;
}

// A rule holding a managed name must be the helper's for this program, with a mask of
// private and public bits only; nothing is changed when one is not.
HelperResult<std::vector<Plan>> inspect(const platform::FirewallRules& rules, const std::vector<Protocol>& protocols,
                                        const std::string& exe, const TargetProfile& target) {
    std::vector<Plan> plans;
    for (const Protocol& protocol : protocols) {
        Plan plan{protocol};
        const auto found = rules.item(protocol.managed_rule);
        if (!found) {
            plan.new_mask = target.mask;
            plans.push_back(plan);
            continue;
        }
        const platform::FirewallRule& rule = **found;
        const auto description = rule.text(RuleText::Description);
        if (!description || !is_managed_description(*description) || !rule_app_matches(rule, exe)) {
            return std::unexpected(HelperError{"unsafe_rule_name_collision", std::string(protocol.managed_rule)});
        }
        const auto mask = rule.number(RuleNumber::Profiles);
        if (!mask || !safe_mask(*mask)) {
            return std::unexpected(
                HelperError{"unsafe_rule_name_collision", "managed rule has an unsafe profile mask"});
        }
        plan.existed = true;
        plan.old_mask = *mask;
        plan.new_mask = *mask | target.mask;
        plans.push_back(plan);
    }
    return plans;
}

class RepairRun {
public:
    RepairRun(const platform::FirewallPolicy& policy, platform::FirewallRules& rules, std::string exe,
              std::string run_id)
        : policy_(policy), rules_(rules), exe_(std::move(exe)), run_id_(std::move(run_id)) {}

    // Every rule as the final one will be, under a staging name, proves that the firewall keeps
    // it as built. On the first failure the staging rules of this run are removed again.
    HelperResult<void> stage(const std::vector<Plan>& plans) {
        for (const Plan& plan : plans) {
            const std::string name = staging_rule_name(run_id_, plan.protocol);
            const std::string p(plan.protocol.name);
            auto rule = build_rule(policy_, plan.protocol, name, exe_, plan.new_mask);
            if (!rule) {
                remove_rules(rules_, staged_);
                return std::unexpected(std::move(rule.error()));
            }
            if (const auto added = rules_.add(**rule); !added) {
                failed_.push_back("create_stage:" + p + ":" + added.error().text);
            } else {
                staged_.push_back(name);
                if (!verify_rule(rules_, name, plan.protocol, exe_, plan.new_mask)) {
                    failed_.push_back("verify_stage:" + p);
                } else {
                    completed_.push_back("stage:" + p);
                }
            }
            if (!failed_.empty()) {
                remove_rules(rules_, staged_);
                return std::unexpected(HelperError{"staging_failed", joined(failed_)});
            }
        }
        return {};
    }

    // Writes the managed rules, rolls back when that fails, and takes the staging rules out.
    HelperResult<FirewallRepairOutcome> replace(std::vector<Plan>& plans, FirewallRepairOutcome outcome) {
        if (!write_final(plans)) roll_back(plans);
        remove_rules(rules_, staged_);
        for (const std::string& name : staged_) {
            if (rules_.item(name)) outcome.remaining_staging_rules.push_back(name);
        }
        if (!failed_.empty()) {
            json::Value details = json::Value::object();
            details["completedActions"] = completed_;
            details["remainingStagingRules"] = outcome.remaining_staging_rules;
            details["rollbackActions"] = rollback_;
            return std::unexpected(HelperError{"repair_failed", joined(failed_), std::move(details)});
        }
        outcome.completed_actions = std::move(completed_);
        return outcome;
    }

private:
    // False at the first failure, which is recorded.
    bool write_final(std::vector<Plan>& plans) {
        for (Plan& plan : plans) {
            const std::string p(plan.protocol.name);
            const std::string managed(plan.protocol.managed_rule);
            if (rules_.item(managed)) {
                if (const auto removed = rules_.remove(managed); !removed) {
                    failed_.push_back("remove_managed:" + p + ":" + removed.error().text);
                    return false;
                }
                plan.removed = true;
            }
            written_.push_back(managed);
            const auto rule = build_rule(policy_, plan.protocol, managed, exe_, plan.new_mask);
            std::optional<std::string> write_error;
            if (!rule) {
                write_error = rule.error().message;
            } else if (const auto added = rules_.add(**rule); !added) {
                write_error = added.error().text;
            }
            if (write_error) {
                failed_.push_back("write_final:" + p + ":" + *write_error);
                return false;
            }
            if (!verify_rule(rules_, managed, plan.protocol, exe_, plan.new_mask)) {
                failed_.push_back("verify_final:" + p);
                return false;
            }
            completed_.push_back("managed_allow:" + p);
        }
        return true;
    }

    // Takes out what this run wrote, then puts back, with its old mask, each managed rule that
    // the final step removed. A rule the final step never reached is still there as it was,
    // so it is left alone rather than added a second time.
    void roll_back(const std::vector<Plan>& plans) {
        for (const std::string& name : written_) {
            if (rules_.item(name) && rules_.remove(name)) rollback_.push_back("removed_partial:" + name);
        }
        for (const Plan& plan : plans) {
            if (!plan.existed || !plan.removed) continue;
            const std::string managed(plan.protocol.managed_rule);
            auto rule = build_rule(policy_, plan.protocol, managed, exe_, plan.old_mask);
            const bool restored = rule && rules_.add(**rule) &&
                                  verify_rule(rules_, managed, plan.protocol, exe_, plan.old_mask);
            rollback_.push_back("restore_managed:" + std::string(plan.protocol.name) + ":" +
                                (restored ? "ok" : "failed"));
        }
    }

    const platform::FirewallPolicy& policy_;
    platform::FirewallRules& rules_;
    std::string exe_;
    std::string run_id_;
    std::vector<std::string> staged_;
    std::vector<std::string> written_;
    std::vector<std::string> completed_;
    std::vector<std::string> failed_;
    std::vector<std::string> rollback_;
};

HelperError not_elevated() {
    return HelperError{"not_elevated", std::string(platform::elevated_privilege_name()) + " rights required"};
}

// COM for the span of one subcommand on this thread.
HelperResult<std::unique_ptr<platform::ComApartment>> enter_com(const FirewallPorts& ports) {
    auto apartment = ports.enter_apartment();
    if (!apartment) return std::unexpected(HelperError{"com_init_failed", hresult_message(apartment.error().hresult)});
    return std::move(*apartment);
}

struct OpenFirewall {
    std::unique_ptr<platform::FirewallPolicy> policy;
    std::unique_ptr<platform::FirewallRules> rules;
};

// The policy, checked that local rules take effect when `need_modify_state`, and its rules.
HelperResult<OpenFirewall> open_firewall(const FirewallPorts& ports, bool need_modify_state) {
    auto policy = ports.open_policy();
    if (!policy) return std::unexpected(HelperError{"firewall_unavailable", policy.error().text});
    if (need_modify_state) {
        const auto state = (*policy)->local_policy_modify_state();
        if (!state || *state != platform::modify_state_ok) {
            return std::unexpected(HelperError{"policy_blocked", "local firewall policy cannot be modified"});
        }
    }
    auto rules = (*policy)->rules();
    if (!rules) return std::unexpected(HelperError{"firewall_unavailable", rules.error().text});
    return OpenFirewall{std::move(*policy), std::move(*rules)};
}

}  // namespace

FirewallPorts machine_firewall_ports() {
    return FirewallPorts{
        .elevated = is_elevated,
        .enter_apartment = platform::enter_multithreaded_apartment,
        .open_policy = platform::open_firewall_policy,
        .connections = platform::network_connections,
        .random = &platform::system_random(),
        .helper_exe = platform::current_exe,
    };
}

std::string desktop_program_name() { return "vokta" + std::string(platform::program_file_suffix()); }

HelperResult<std::string> check_exe_path(const std::string& given, const FirewallPorts& ports) {
    const auto invalid = [&] { return std::unexpected(HelperError{"invalid_exe_path", given}); };
    const std::string program = desktop_program_name();
    const std::filesystem::path path(given);
    if (!equals_ignoring_case(path.filename().string(), program)) return invalid();
    const auto helper = ports.helper_exe();
    if (!helper) return invalid();
    // Resolved once: every check below, and the rule, take this one answer, so a link flipped
    // meanwhile cannot make the rule name another program than the one checked.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) return invalid();
    const std::filesystem::path helper_folder = std::filesystem::canonical(*helper, error).parent_path();
    if (error || real.parent_path() != helper_folder || !equals_ignoring_case(real.filename().string(), program)) {
        return invalid();
    }
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(real, error)) || error) return invalid();
    return normalized_exe_text(real.string());
}

HelperResult<FirewallRepairOutcome> repair(const command::FirewallRepair& request, const FirewallPorts& ports) {
    if (!ports.elevated()) return std::unexpected(not_elevated());
    if (!request.expected_plan_fingerprint.starts_with("sha256:")) {
        return std::unexpected(HelperError{"environment_changed", "invalid plan fingerprint"});
    }
    auto exe = check_exe_path(request.exe_path, ports);
    if (!exe) return std::unexpected(std::move(exe.error()));
    auto protocols = protocol_names(request.protocol);
    if (!protocols) return std::unexpected(std::move(protocols.error()));
    auto run_id = new_run_id(*ports.random);
    if (!run_id) return std::unexpected(HelperError{"internal", "system random source failed: " + run_id.error().text});

    auto com = enter_com(ports);
    if (!com) return std::unexpected(std::move(com.error()));
    auto target = resolve_interface_profile(request.interface_id, ports.connections);
    if (!target) return std::unexpected(std::move(target.error()));
    auto firewall = open_firewall(ports, true);
    if (!firewall) return std::unexpected(std::move(firewall.error()));
    auto plans = inspect(*firewall->rules, *protocols, *exe, *target);
    if (!plans) return std::unexpected(std::move(plans.error()));

    VOKTA_LOG_INFO(kTarget, "firewall repair staging", {"target_profile", target->name}, {"run_id", *run_id});
    RepairRun run(*firewall->policy, *firewall->rules, *exe, *run_id);
    if (auto staged = run.stage(*plans); !staged) return std::unexpected(std::move(staged.error()));
    FirewallRepairOutcome outcome;
    for (const Plan& plan : *plans) outcome.requested_protocols.emplace_back(plan.protocol.name);
    outcome.target_profile = target->name;
    auto done = run.replace(*plans, std::move(outcome));
    VOKTA_LOG_INFO(kTarget, "firewall repair done", {"ok", done.has_value()});
    return done;
}

HelperResult<FirewallCleanupOutcome> cleanup(const command::FirewallCleanup& request, const FirewallPorts& ports) {
    if (!ports.elevated()) return std::unexpected(not_elevated());
    const std::string exe = normalize_exe_path(request.exe_path);
    auto com = enter_com(ports);
    if (!com) return std::unexpected(std::move(com.error()));
    auto firewall = open_firewall(ports, false);
    if (!firewall) return std::unexpected(std::move(firewall.error()));
    auto walk = firewall->rules->enumerate();
    if (!walk) return std::unexpected(HelperError{"firewall_write_failed", walk.error().text});

    FirewallCleanupOutcome outcome;
    while (const auto element = (*walk)->next()) {
        const auto& rule = *element;
        if (!rule) continue;  // an element that is no rule
        const auto name = rule->text(RuleText::Name);
        if (!name) continue;
        if (*name != kTcp.managed_rule && *name != kUdp.managed_rule && !name->starts_with(kStagingPrefix)) continue;
        const auto description = rule->text(RuleText::Description);
        if (description && is_managed_description(*description) && rule_app_matches(*rule, exe)) {
            if (firewall->rules->remove(*name)) {
                outcome.removed_rules.push_back(*name);
            } else {
                outcome.skipped_rules.push_back(*name + ":remove_failed");
            }
        } else {
            outcome.skipped_rules.push_back(*name + ":application_mismatch");
        }
    }
    VOKTA_LOG_INFO(kTarget, "firewall clean-up done", {"removed", outcome.removed_rules.size()},
                   {"skipped", outcome.skipped_rules.size()});
    return outcome;
}

}  // namespace vokta::driver_helper::firewall
