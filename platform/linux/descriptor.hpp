#pragma once
// Small helpers for file descriptors held by the Linux backend.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/error.hpp"
#include "platform/file_stamp.hpp"
#include "platform/native_handle.hpp"

namespace vokta::platform::linux_backend {

inline int fd_of(NativeHandle handle) { return static_cast<int>(handle.value); }

inline NativeHandle handle_of(int fd) { return NativeHandle{fd}; }

// poll's time-out for the time `left`: whole milliseconds rounded up, so a wait never ends early;
// longer waits than an int holds are taken in slices.
inline int poll_timeout_ms(std::chrono::steady_clock::duration left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Writes all of `bytes`, going on after a short write or an interrupted one.
inline Result<void> write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Owns one descriptor and closes it at the end of its scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    // Closing is never retried: on Linux the descriptor is gone even when close reports EINTR.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The stamp of a file from its status.
inline FileStamp stamp_of(const struct stat& info) {
    return FileStamp{
        .device = static_cast<std::uint64_t>(info.st_dev),
        .inode = static_cast<std::uint64_t>(info.st_ino),
        .size = static_cast<std::uint64_t>(info.st_size),
        .modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
        .changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
    };
}

// Opens `path` with `flags` (and close-on-exec, and without waiting on a FIFO) and keeps it only
// when it is a regular file, whose status then is in `info`.
inline Result<int> open_regular_file(const std::filesystem::path& path, int flags, struct stat& info) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_os_error());
    if (::fstat(fd, &info) != 0) {
        const Error error = last_os_error();
        ::close(fd);
        return std::unexpected(error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(os_error(EINVAL));
    }
    return fd;
}

}  // namespace vokta::platform::linux_backend
