#pragma once
// The firewall check as the web app reaches it: the managed state with the last good inspection
// and the repair capability flag, the preflight that inspects the selected interface for both LAN
// ports and caches the report, the canonical JSON and SHA-256 fingerprints, and the repair plan
// made from the cached report.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/lan/firewall/firewall_evaluate.hpp"
#include "desktop/lan/firewall/firewall_snapshot.hpp"
#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_network_state.hpp"

namespace vokta::firewall {

// The executable as the system reports it ("" when it cannot be had), and that path resolved,
// without "\\?\" and lower-cased, which rules are matched against.
struct ExePaths {
    std::string raw;
    std::string normalized;
};

ExePaths executable_paths();
ExePaths executable_paths_of(std::string raw);

using Inspector = std::function<std::expected<FirewallSnapshot, std::string>(
    const std::vector<NetworkProfile>& profiles, std::string_view interface_alias)>;

struct FirewallServices {
    Inspector inspect;
    std::function<ExePaths()> exe_paths;
    // False on a system without a Windows Firewall.
    std::function<bool()> facility_present;
};

// The machine's: the inspection as a job on `worker` (none: every inspection fails).
FirewallServices host_firewall_services(std::shared_ptr<win_com::ComWorker> worker);

// The LAN HTTP server's listening port and the cursor link's port, each none without a listener.
struct LanPorts {
    std::optional<std::uint16_t> listening;
    std::optional<std::uint16_t> cursor;
};
using PortReader = std::function<LanPorts()>;

class FirewallState {
public:
    explicit FirewallState(FirewallServices services) : services_(std::move(services)) {}

    // Set once at start-up from the driver helper's status answer.
    void set_repair_capability(bool capable) { (void)repair_capable_.exchange(capable, std::memory_order_acq_rel); }
    bool repair_capable() const { return repair_capable_.load(std::memory_order_acquire); }

    ExePaths exe_paths() const { return services_.exe_paths(); }

    // Drops the cached inspection, so the next preflight inspects again.
    void clear_cache();

private:
    struct Cached {
        std::string exe;
        std::string interface_id;
        std::uint64_t generation = 0;
        std::optional<std::uint16_t> listening;
        std::optional<std::uint16_t> cursor;
        std::vector<NetworkProfile> evaluated;
        std::vector<FirewallProfilePolicy> policies;
        FirewallPortResult tcp;
        FirewallPortResult udp;
        json::Value inspection;
    };
    friend json::Value preflight(std::string_view interface_id, lan_network::LanSelectionState& selection,
                                 const PortReader& ports, FirewallState& state);
    friend struct PlanBuilder;

    const FirewallServices services_;
    std::atomic<bool> repair_capable_{false};
    std::mutex mutex_;  // guards cached_; never held while inspecting
    std::optional<Cached> cached_;
};

// The text a fingerprint is made of: no white space, object keys in byte order at every depth.
std::string canonical_json(const json::Value& value);
// "sha256:" and the 64 lower-case hexadecimal digits of the text's digest.
std::string fingerprint(std::string_view text);

// The fingerprint of one inspection: the evaluated profiles, the normalized executable path, the
// interface id as the caller gave it, and the snapshot's policies and rules.
std::string inspection_fingerprint(const std::vector<NetworkProfile>& evaluated, std::string_view exe,
                                   std::string_view interface_id, const FirewallSnapshot& snapshot);

// The report of an inspection that could not run; never cached.
json::Value failed_inspection(std::uint64_t generation, const std::optional<json::Value>& network,
                              std::string_view raw_exe, std::string_view reason, std::uint16_t tcp_port,
                              std::uint16_t udp_port);

// The inspection report for the interface the web app names; every problem is a failed report.
json::Value preflight(std::string_view interface_id, lan_network::LanSelectionState& selection, const PortReader& ports,
                      FirewallState& state);

struct RepairPlan {
    json::Value plan;
    std::string plan_fingerprint;
    std::vector<Protocol> protocols;  // sorted, without repeats
};

// Inspects again and plans from the cached report, or fails with "empty_protocols",
// "no_preflight" or "environment_changed".
std::expected<RepairPlan, std::string> build_repair_request(std::string_view interface_id,
                                                            const std::vector<Protocol>& protocols,
                                                            lan_network::LanSelectionState& selection,
                                                            const PortReader& ports, FirewallState& state);

// The protocols of a command argument: each "tcp" or "udp", or an object whose one key is either
// with the value null; none for anything else.
std::optional<std::vector<Protocol>> decode_protocols(const json::Value& value);

}  // namespace vokta::firewall
