#pragma once
// What the LAN interface selection works on: the adapters as the adapter query reports them, the
// networks each one is connected to, the advertisable candidates built from them, the current
// selection and the JSON view the web app reads.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json/record.hpp"
#include "platform/network_interfaces.hpp"

namespace vokta::lan_network {

enum class NetworkProfile : std::uint8_t { Domain, Private, Public };  // in this order everywhere

enum class LanInterfaceKind : std::uint8_t { Wifi, Ethernet, Vpn, Virtual, Tunnel, Unknown };

// The first six in ranking order.
enum class LanSelectionReason : std::uint8_t {
    UserSelected,
    Persisted,
    DefaultRoute,
    BetterMetric,
    OtherPhysical,
    VpnOrVirtualFallback,
    None,
};

enum class LanConfidence : std::uint8_t { High, Medium, Low };

struct NetworkInfo {
    std::string name;
    bool connected = false;
    bool has_ipv4_connectivity = false;
    NetworkProfile profile = NetworkProfile::Public;

    friend bool operator==(const NetworkInfo&, const NetworkInfo&) = default;
};

// The connections of each adapter under its adapter key (adapter_key), in enumeration order.
using NetworkList = std::map<std::string, std::vector<NetworkInfo>>;

struct AdapterIpv4 {
    platform::Ipv4Address address;
    std::uint8_t prefix_length = 0;
};

struct AdapterInfo {
    std::string adapter_name;
    std::string friendly_name;
    std::string description;
    std::vector<AdapterIpv4> ipv4;
    std::vector<NetworkInfo> networks;
    std::uint32_t if_type = 1;
    std::uint32_t ipv4_metric = 0;
    bool up = false;
    bool has_gateway = false;
};

struct LanCandidate {
    std::string interface_id;
    std::string name;
    std::vector<std::string> network_names;
    LanInterfaceKind kind = LanInterfaceKind::Unknown;
    std::string ipv4;
    std::uint8_t prefix_length = 0;
    std::vector<NetworkProfile> profiles;
    bool is_default_route = false;
    bool recommended = false;
    LanConfidence confidence = LanConfidence::Low;
    std::uint32_t metric = 0;
    bool has_internet = false;
    std::optional<std::vector<std::string>> secondary_ipv4;  // left out of the JSON when none
    // Not part of the JSON form.
    bool physical = false;
    platform::Ipv4Address address;
};

struct SelectedLanInterface {
    std::string interface_id;
    std::string name;
    std::vector<NetworkProfile> profiles;
    std::vector<std::string> network_names;
    std::uint64_t generation = 0;
    platform::Ipv4Address ipv4;
    LanInterfaceKind kind = LanInterfaceKind::Unknown;
    std::uint8_t prefix_length = 0;
};

// The answer of both selection commands.
struct SelectionView {
    std::uint64_t generation = 0;
    std::optional<std::string> selected_interface_id;
    LanSelectionReason selection_reason = LanSelectionReason::None;
    bool requires_confirmation = false;
    std::vector<LanCandidate> candidates;
};

// The content of the selection file.
struct PersistedSelection {
    std::string guid;
};

}  // namespace vokta::lan_network

template <>
struct vokta::json::Enum<vokta::lan_network::NetworkProfile> {
    using P = vokta::lan_network::NetworkProfile;
    static constexpr std::pair<P, std::string_view> variants[] = {
        {P::Domain, "domain"}, {P::Private, "private"}, {P::Public, "public"}};
};

template <>
struct vokta::json::Enum<vokta::lan_network::LanInterfaceKind> {
    using K = vokta::lan_network::LanInterfaceKind;
    static constexpr std::pair<K, std::string_view> variants[] = {{K::Wifi, "wifi"},     {K::Ethernet, "ethernet"},
                                                                  {K::Vpn, "vpn"},       {K::Virtual, "virtual"},
                                                                  {K::Tunnel, "tunnel"}, {K::Unknown, "unknown"}};
};

template <>
struct vokta::json::Enum<vokta::lan_network::LanSelectionReason> {
    using R = vokta::lan_network::LanSelectionReason;
    static constexpr std::pair<R, std::string_view> variants[] = {{R::UserSelected, "user_selected"},
                                                                  {R::Persisted, "persisted"},
                                                                  {R::DefaultRoute, "default_route"},
                                                                  {R::BetterMetric, "better_metric"},
                                                                  {R::OtherPhysical, "other_physical"},
                                                                  {R::VpnOrVirtualFallback, "vpn_or_virtual_fallback"},
                                                                  {R::None, "none"}};
};

template <>
struct vokta::json::Enum<vokta::lan_network::LanConfidence> {
    using C = vokta::lan_network::LanConfidence;
    static constexpr std::pair<C, std::string_view> variants[] = {
        {C::High, "high"}, {C::Medium, "medium"}, {C::Low, "low"}};
};

template <>
struct vokta::json::Record<vokta::lan_network::LanCandidate> {
    using T = vokta::lan_network::LanCandidate;
    static constexpr std::string_view name = "LanCandidate";
    static constexpr auto fields = std::tuple{
        field("interfaceId", &T::interface_id),
        field("name", &T::name),
        field("networkNames", &T::network_names),
        field("kind", &T::kind),
        field("ipv4", &T::ipv4),
        field("prefixLength", &T::prefix_length),
        field("profiles", &T::profiles),
        field("isDefaultRoute", &T::is_default_route),
        field("recommended", &T::recommended),
        field("confidence", &T::confidence),
        field("metric", &T::metric),
        field("hasInternet", &T::has_internet),
        field("secondaryIpv4", &T::secondary_ipv4).skip_if_none(),
    };
};

template <>
struct vokta::json::Record<vokta::lan_network::SelectionView> {
    using T = vokta::lan_network::SelectionView;
    static constexpr std::string_view name = "LanSelectionView";
    static constexpr auto fields = std::tuple{
        field("generation", &T::generation),
        field("selectedInterfaceId", &T::selected_interface_id),
        field("selectionReason", &T::selection_reason),
        field("requiresConfirmation", &T::requires_confirmation),
        field("candidates", &T::candidates),
    };
};

template <>
struct vokta::json::Record<vokta::lan_network::PersistedSelection> {
    using T = vokta::lan_network::PersistedSelection;
    static constexpr std::string_view name = "PersistedSelection";
    static constexpr auto fields = std::tuple{field("guid", &T::guid)};
};
