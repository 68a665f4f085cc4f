#include "platform/firewall/firewall_policy.hpp"

#include <array>

namespace vokta::platform {

std::string_view rule_property_name(RuleText property) {
    static constexpr std::array<std::string_view, 10> names = {
        "Name",        "Description",    "ApplicationName", "ServiceName",    "LocalPorts",
        "RemotePorts", "LocalAddresses", "RemoteAddresses", "InterfaceTypes", "Grouping",
    };
    return names.at(static_cast<std::size_t>(property));
}

std::string_view rule_property_name(RuleNumber property) {
    static constexpr std::array<std::string_view, 4> names = {"Protocol", "Direction", "Profiles", "Action"};
    return names.at(static_cast<std::size_t>(property));
}

std::string_view profile_setting_name(ProfileSetting setting) {
    static constexpr std::array<std::string_view, 3> names = {"FirewallEnabled", "BlockAllInboundTraffic",
                                                              "DefaultInboundAction"};
    return names.at(static_cast<std::size_t>(setting));
}

ComError invalid_pointer_error() { return ComError{0x80004003, "Invalid pointer (0x80004003)"}; }

}  // namespace vokta::platform
