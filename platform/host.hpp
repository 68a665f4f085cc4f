#pragma once
// The operating system and processor this build runs on, in the names the system reports to the
// web app and in its logs: "linux", "windows" or "macos"; "x86_64", "aarch64" or "unknown".
#include <string_view>

namespace vokta::platform {

std::string_view host_platform_name();
std::string_view host_arch_name();

}  // namespace vokta::platform
