#pragma once
// Constants of this build shared by every program: the version of the native core (which the
// driver helper shipped with it reports too) and the product name. The platform and processor
// come from platform/host.hpp.
#include <string_view>

#include "vokta_version.hpp"

namespace vokta::common {

inline constexpr std::string_view kAppVersion = vokta::kVersion;
inline constexpr std::string_view kProductName = "Vokta";

}  // namespace vokta::common
