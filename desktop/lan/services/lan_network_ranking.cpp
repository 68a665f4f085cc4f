#include "desktop/lan/services/lan_network_ranking.hpp"

#include <algorithm>
#include <array>
#include <tuple>

namespace vokta::lan_network {
namespace {

constexpr std::uint32_t if_type_ethernet = 6;
constexpr std::uint32_t if_type_ppp = 23;
constexpr std::uint32_t if_type_software_loopback = 24;
constexpr std::uint32_t if_type_wifi = 71;
constexpr std::uint32_t if_type_tunnel = 131;

constexpr std::array<std::string_view, 6> vpn_words = {"vpn",         "wireguard", "openvpn",
                                                       "tap-windows", "tailscale", "zerotier"};
constexpr std::array<std::string_view, 10> virtual_words = {"hyper-v", "vethernet", "vmware",   "virtualbox", "vbox",
                                                            "virtual", "wsl",       "loopback", "npcap",      "docker"};

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return haystack.find(word) != std::string_view::npos; });
}

bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
    });
}

int kind_rank(LanInterfaceKind kind) {
    switch (kind) {
        case LanInterfaceKind::Wifi: return 0;
        case LanInterfaceKind::Ethernet: return 1;
        case LanInterfaceKind::Vpn: return 2;
        case LanInterfaceKind::Tunnel: return 3;
        case LanInterfaceKind::Virtual: return 4;
        case LanInterfaceKind::Unknown: return 5;
    }
    return 5;
}

LanSelectionReason reason_of(const LanCandidate& candidate, const std::optional<std::string>& user_selection,
                             const std::optional<std::string>& persisted_id) {
    if (user_selection && equal_ignoring_ascii_case(candidate.interface_id, *user_selection)) {
        return LanSelectionReason::UserSelected;
    }
    if (persisted_id && equal_ignoring_ascii_case(candidate.interface_id, *persisted_id)) {
        return LanSelectionReason::Persisted;
    }
    if (candidate.physical && candidate.is_default_route) return LanSelectionReason::DefaultRoute;
    if (candidate.physical && candidate.has_internet) return LanSelectionReason::BetterMetric;
    if (candidate.physical) return LanSelectionReason::OtherPhysical;
    return LanSelectionReason::VpnOrVirtualFallback;
}

}  // namespace

bool is_usable_ipv4(const AdapterIpv4& address) {
    const auto& octets = address.address.octets;
    if (octets[0] == 0 || octets[0] == 127 || (octets[0] >= 224 && octets[0] <= 239)) return false;
    if (octets[0] == 169 && octets[1] == 254) return false;
    return address.prefix_length >= 1 && address.prefix_length <= 32;
}

LanInterfaceKind classify(const AdapterInfo& adapter) {
    const std::string haystack = lowered(adapter.description) + " " + lowered(adapter.friendly_name);
    if (contains_any(haystack, vpn_words)) return LanInterfaceKind::Vpn;
    if (adapter.if_type == if_type_tunnel) return LanInterfaceKind::Tunnel;
    if (adapter.if_type == if_type_ppp) return LanInterfaceKind::Vpn;
    if (contains_any(haystack, virtual_words)) return LanInterfaceKind::Virtual;
    if (adapter.if_type == if_type_wifi) return LanInterfaceKind::Wifi;
    if (adapter.if_type == if_type_ethernet) return LanInterfaceKind::Ethernet;
    return LanInterfaceKind::Unknown;
}

std::string adapter_key(std::string_view adapter_name) {
    const auto brace = [](char ch) { return ch == '{' || ch == '}'; };
    while (!adapter_name.empty() && brace(adapter_name.front())) adapter_name.remove_prefix(1);
    while (!adapter_name.empty() && brace(adapter_name.back())) adapter_name.remove_suffix(1);
    return lowered(adapter_name);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::vector<LanCandidate> build_candidates(const std::vector<AdapterInfo>& adapters) {
    std::vector<LanCandidate> out;
    for (const AdapterInfo& adapter : adapters) {
        if (!adapter.up || adapter.if_type == if_type_software_loopback) continue;
        std::vector<const AdapterIpv4*> usable;
        for (const AdapterIpv4& address : adapter.ipv4) {
            if (is_usable_ipv4(address)) usable.push_back(&address);
        }
        if (usable.empty()) continue;
        LanCandidate candidate;
        candidate.interface_id = adapter.adapter_name;
        candidate.name = adapter.friendly_name;
        for (const NetworkInfo& network : adapter.networks) {
            if (!is_blank(network.name)) candidate.network_names.push_back(network.name);
            candidate.has_internet = candidate.has_internet || network.has_ipv4_connectivity;
        }
        for (const NetworkProfile profile : {NetworkProfile::Domain, NetworkProfile::Private, NetworkProfile::Public}) {
            if (std::any_of(adapter.networks.begin(), adapter.networks.end(),
                            [&](const NetworkInfo& network) { return network.profile == profile; })) {
                candidate.profiles.push_back(profile);
            }
        }
        candidate.kind = classify(adapter);
        candidate.physical = candidate.kind == LanInterfaceKind::Wifi || candidate.kind == LanInterfaceKind::Ethernet;
        candidate.address = usable.front()->address;
        candidate.ipv4 = candidate.address.text();
        candidate.prefix_length = usable.front()->prefix_length;
        if (usable.size() > 1) {
            candidate.secondary_ipv4.emplace();
            for (std::size_t i = 1; i < usable.size(); ++i)
                candidate.secondary_ipv4->push_back(usable[i]->address.text());
        }
        candidate.is_default_route = adapter.has_gateway;
        candidate.metric = adapter.ipv4_metric;
        candidate.confidence = !candidate.physical                                    ? LanConfidence::Low
                               : candidate.is_default_route || candidate.has_internet ? LanConfidence::High
                                                                                      : LanConfidence::Medium;
        out.push_back(std::move(candidate));
    }
    return out;
}

Ranking rank_candidates(std::vector<LanCandidate>& candidates, const std::optional<std::string>& user_selection,
                        const std::optional<std::string>& persisted_id) {
    Ranking ranking;
    std::vector<LanSelectionReason> reasons;
    reasons.reserve(candidates.size());
    for (const LanCandidate& candidate : candidates)
        reasons.push_back(reason_of(candidate, user_selection, persisted_id));
    const auto key = [&](std::size_t i) {
        const LanCandidate& c = candidates[i];
        return std::tuple(static_cast<int>(reasons[i]), c.metric, !c.is_default_route, kind_rank(c.kind), i);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!ranking.best || key(i) < key(*ranking.best)) ranking.best = i;
    }
    if (!ranking.best) return ranking;
    for (LanCandidate& candidate : candidates) candidate.recommended = candidate.confidence == LanConfidence::High;
    candidates[*ranking.best].recommended = true;
    ranking.reason = reasons[*ranking.best];
    return ranking;
}

}  // namespace vokta::lan_network
