#include "platform/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"

namespace vokta::platform {

Result<void> remove_file(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileRemove)) return std::unexpected(os_error(*fault));
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<std::uint64_t> file_length(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileLength)) return std::unexpected(os_error(*fault));
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
    return static_cast<std::uint64_t>(info.st_size);
}

namespace {

// Opens without following a link and without waiting on a FIFO; only a regular file is kept.
Result<int> open_regular(const std::filesystem::path& path, int flags) {
    struct stat info{};
    return linux_backend::open_regular_file(path, flags | O_NOFOLLOW, info);
}

}  // namespace

Result<void> truncate_file(const std::filesystem::path& path) {
    if (const auto fault = injected_fault(FaultOp::FileTruncate)) return std::unexpected(os_error(*fault));
    const auto fd = open_regular(path, O_WRONLY);
    if (!fd) return std::unexpected(fd.error());
    if (::ftruncate(*fd, 0) != 0) {
        const Error error = last_os_error();
        ::close(*fd);
        return std::unexpected(error);
    }
    if (::close(*fd) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<std::string> read_file_prefix(const std::filesystem::path& path, std::uint64_t limit) {
    const auto fd = open_regular(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    std::string bytes;
    struct stat info{};
    if (::fstat(*fd, &info) == 0 && info.st_size > 0) {
        // One byte past the length leaves room to see a file that grew since.
        bytes.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size) + 1, limit)));
    }
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - bytes.size()));
        const ssize_t got = ::read(*fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            const Error error = last_os_error();
            ::close(*fd);
            return std::unexpected(error);
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(*fd);
    return bytes;
}

}  // namespace vokta::platform
