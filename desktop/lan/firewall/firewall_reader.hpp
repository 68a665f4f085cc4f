#pragma once
// Reading the Windows Firewall into a snapshot: the policy object, the WMI profile rows and every
// inbound rule, each value that cannot be read taking its fallback. Runs as one job on the COM
// worker; only the creation of the policy object fails it.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lan/firewall/firewall_snapshot.hpp"
#include "desktop/lan/services/com_worker.hpp"

namespace vokta::firewall {

// Call it on the COM worker: one policy per profile asked for, in that order; `interface_alias`
// is compared with each profile's disabled interface aliases.
std::expected<FirewallSnapshot, std::string> inspect(const std::vector<NetworkProfile>& profiles,
                                                     std::string_view interface_alias);

// A rule's program as the snapshot keeps it: the final path of the file it names without a
// leading "\\?\", or the text as read when it names none (environment variables, "\\host\..."
// shares); ASCII letters lower-cased either way.
std::string normalize_program(const std::string& program);

// The inspection as one job; a job that fails or throws gives its failure text.
std::expected<FirewallSnapshot, std::string> run_firewall_job(win_com::ComWorker& worker,
                                                              const std::vector<NetworkProfile>& profiles,
                                                              std::string_view interface_alias);

}  // namespace vokta::firewall
