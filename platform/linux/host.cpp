#include "platform/host.hpp"

#include <unistd.h>

namespace vokta::platform {

std::string_view host_platform_name() { return "linux"; }

std::string_view host_arch_name() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
    return "unknown";
#endif
}

std::string_view program_file_suffix() { return ""; }

std::string_view elevated_privilege_name() { return "root"; }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace vokta::platform
