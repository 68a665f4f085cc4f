#include "platform/open_files.hpp"

#include <sys/resource.h>

#include <filesystem>
#include <system_error>

namespace vokta::platform {

Result<OpenFileLimit> open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::unexpected(last_os_error());
    }
    return OpenFileLimit{static_cast<std::uint64_t>(limit.rlim_cur), static_cast<std::uint64_t>(limit.rlim_max)};
}

Result<void> set_open_file_soft_limit(std::uint64_t soft) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::unexpected(last_os_error());
    }
    limit.rlim_cur = static_cast<rlim_t>(soft);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

Result<std::size_t> open_file_count() {
    // The listing's own descriptor is one of the entries, and is not counted.
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/self/fd", error);
    if (error) {
        return std::unexpected(os_error(error.value()));
    }
    std::size_t count = 0;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return std::unexpected(os_error(error.value()));
        ++count;
    }
    return count > 0 ? count - 1 : 0;
}

}  // namespace vokta::platform
