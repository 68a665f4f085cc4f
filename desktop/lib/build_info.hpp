#pragma once
// Constants of this build: the version of the native core (and of the driver helper shipped with
// it), and the platform and processor it is built for.
#include <string_view>

#include "vokta_version.hpp"

namespace vokta::lib {

inline constexpr std::string_view kAppVersion = vokta::kVersion;
inline constexpr std::string_view kProductName = "Vokta";

#if defined(_WIN32)
inline constexpr std::string_view kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kArchName = "aarch64";
#else
inline constexpr std::string_view kArchName = "unknown";
#endif

}  // namespace vokta::lib
