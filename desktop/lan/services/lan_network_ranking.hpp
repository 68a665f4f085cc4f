#pragma once
// The fixed rules of the LAN interface selection, without state: which addresses are usable,
// what kind an adapter is, which adapters become candidates and which candidate ranks first.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lan/services/lan_network_types.hpp"

namespace vokta::lan_network {

// Not 0.x, 127.x, 224-239.x or 169.254.x, with a prefix length of 1 to 32.
bool is_usable_ipv4(const AdapterIpv4& address);

LanInterfaceKind classify(const AdapterInfo& adapter);

// The adapter's identifier without the braces around it, ASCII letters lower-cased: the key the
// network list files its connections under.
std::string adapter_key(std::string_view adapter_name);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// One candidate per adapter that is up, is no software loopback and has a usable address, in
// adapter order; none is recommended yet.
std::vector<LanCandidate> build_candidates(const std::vector<AdapterInfo>& adapters);

struct Ranking {
    std::optional<std::size_t> best;  // index into the candidates
    LanSelectionReason reason = LanSelectionReason::None;
};

// Gives each candidate its reason, picks the best and marks the recommended ones.
Ranking rank_candidates(std::vector<LanCandidate>& candidates, const std::optional<std::string>& user_selection,
                        const std::optional<std::string>& persisted_id);

}  // namespace vokta::lan_network
