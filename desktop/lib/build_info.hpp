#pragma once
// Constants of this build: the version of the native core (and of the driver helper shipped with
// it) and the product name. The platform and processor come from platform/host.hpp.
#include <string_view>

#include "vokta_version.hpp"

namespace vokta::lib {

inline constexpr std::string_view kAppVersion = vokta::kVersion;
inline constexpr std::string_view kProductName = "Vokta";

}  // namespace vokta::lib
