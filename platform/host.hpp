#pragma once
// The operating system and processor this build runs on, in the names the system reports to the
// web app and in its logs: "linux", "windows" or "macos"; "x86_64", "aarch64" or "unknown".
#include <cstdint>
#include <string_view>

namespace vokta::platform {

std::string_view host_platform_name();
std::string_view host_arch_name();

// How this platform's program files end: ".exe" on Windows, nothing on Linux.
std::string_view program_file_suffix();

// The rights an elevated program runs with, as its messages name them: "administrator" on
// Windows, "root" on Linux.
std::string_view elevated_privilege_name();

// This process's id, as the OS numbers it.
std::uint32_t current_process_id();

}  // namespace vokta::platform
