#pragma once
// What the two firewall subcommands answer on success.
#include <string>
#include <vector>

#include "common/json/record.hpp"

namespace vokta::driver_helper {

struct FirewallRepairOutcome {
    std::vector<std::string> requested_protocols;
    std::string target_profile;
    std::vector<std::string> completed_actions;
    std::vector<std::string> failed_actions;
    std::vector<std::string> rollback_actions;
    std::vector<std::string> remaining_staging_rules;
};

struct FirewallCleanupOutcome {
    std::vector<std::string> removed_rules;
    // Rule name, ":" and why it was left.
    std::vector<std::string> skipped_rules;
};

}  // namespace vokta::driver_helper

template <>
struct vokta::json::Record<vokta::driver_helper::FirewallRepairOutcome> {
    using T = vokta::driver_helper::FirewallRepairOutcome;
    static constexpr std::string_view name = "FirewallRepairOutcome";
    static constexpr auto fields = std::tuple{
        field("requested_protocols", &T::requested_protocols),
        field("target_profile", &T::target_profile),
        field("completed_actions", &T::completed_actions),
        field("failed_actions", &T::failed_actions),
        field("rollback_actions", &T::rollback_actions),
        field("remaining_staging_rules", &T::remaining_staging_rules),
    };
};

template <>
struct vokta::json::Record<vokta::driver_helper::FirewallCleanupOutcome> {
    using T = vokta::driver_helper::FirewallCleanupOutcome;
    static constexpr std::string_view name = "FirewallCleanupOutcome";
    static constexpr auto fields = std::tuple{field("removed_rules", &T::removed_rules),
                                              field("skipped_rules", &T::skipped_rules)};
};
