#include "platform/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

Result<void> sync_path(const std::filesystem::path& path, int open_flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), open_flags | O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }

    Result<void> outcome;
    if (const auto fault = injected_fault(FaultOp::FileSync)) {
        outcome = std::unexpected(os_error(*fault));
    } else if (::fsync(fd) != 0) {
        outcome = std::unexpected(last_os_error());
    }
    // close is never retried on Linux: the descriptor is gone even when it reports EINTR.
    if (::close(fd) != 0 && outcome && errno != EINTR) {
        outcome = std::unexpected(last_os_error());
    }
    return outcome;
}

}  // namespace

Result<void> sync_file(const std::filesystem::path& file) { return sync_path(file, 0); }

Result<void> sync_folder(const std::filesystem::path& folder) { return sync_path(folder, O_DIRECTORY); }

}  // namespace vokta::platform
