#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.hpp"

namespace vokta::platform {

Result<void> remove_file(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileRemove)) return std::unexpected(os_error(*fault));
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<std::uint64_t> file_length(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileLength)) return std::unexpected(os_error(*fault));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void> truncate_file(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileTruncate)) return std::unexpected(os_error(*fault));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    if (::ftruncate(fd, 0) != 0) {
        const Error error = last_os_error();
        ::close(fd);
        return std::unexpected(error);
    }
    if (::close(fd) != 0) return std::unexpected(last_os_error());
    return {};
}

}  // namespace vokta::platform
