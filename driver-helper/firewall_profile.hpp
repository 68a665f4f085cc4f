#pragma once
// The firewall profile a repair targets: the category of the network the chosen adapter is
// connected to, which must be one private or public network.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "platform/firewall/network_list.hpp"

namespace vokta::driver_helper::firewall {

using ConnectionLister = std::function<platform::ComResult<std::vector<platform::NetworkConnection>>()>;

struct TargetProfile {
    std::string name;  // "private" or "public"
    std::int32_t mask = 0;
};

// `interface_id` is the adapter's GUID, with or without braces, in any letter case.
HelperResult<TargetProfile> resolve_interface_profile(std::string_view interface_id,
                                                      const ConnectionLister& connections);

}  // namespace vokta::driver_helper::firewall
