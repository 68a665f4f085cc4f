#include "driver-helper/firewall_profile.hpp"

#include <algorithm>

#include "platform/firewall/firewall_policy.hpp"

namespace vokta::driver_helper::firewall {
namespace {

std::string normalized_interface_id(std::string_view id) {
    const auto first = id.find_first_not_of("{}");
    if (first == std::string_view::npos) return {};
    id = id.substr(first, id.find_last_not_of("{}") - first + 1);
    std::string out(id);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view profile_of(std::int32_t category) {
    if (category == platform::network_category_domain_authenticated) return "domain";
    if (category == platform::network_category_private) return "private";
    return "public";
}

}  // namespace

HelperResult<TargetProfile> resolve_interface_profile(std::string_view interface_id,
                                                      const ConnectionLister& connections) {
    const std::string wanted = normalized_interface_id(interface_id);
    const auto listed = connections();
    if (!listed) return std::unexpected(HelperError{"network_unavailable", listed.error().text});
    std::vector<std::string_view> profiles;
    for (const platform::NetworkConnection& connection : *listed) {
        if (!connection.adapter_id || platform::guid_text(*connection.adapter_id) != wanted) continue;
        if (!connection.connected || !*connection.connected || !connection.category) continue;
        profiles.push_back(profile_of(*connection.category));
    }
    std::ranges::sort(profiles);
    const auto [last, end] = std::ranges::unique(profiles);
    profiles.erase(last, end);
    if (profiles.empty()) return std::unexpected(HelperError{"environment_changed", "interface profile disappeared"});
    if (profiles.size() > 1) {
        return std::unexpected(HelperError{"multiple_profiles", "selected interface maps to multiple profiles"});
    }
    if (profiles[0] == "domain") return std::unexpected(HelperError{"domain_profile", "Domain is never auto-repaired"});
    if (profiles[0] == "private") return TargetProfile{"private", platform::profile_private};
    return TargetProfile{"public", platform::profile_public};
}

}  // namespace vokta::driver_helper::firewall
