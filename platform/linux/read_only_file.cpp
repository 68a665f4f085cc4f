#include "platform/read_only_file.hpp"

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.hpp"

namespace vokta::platform {

Result<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
    struct stat info{};
    const auto fd = linux_backend::open_regular_file(path, O_RDONLY | O_NOCTTY, info);
    if (!fd) return std::unexpected(fd.error());
    return ReadOnlyFile(*fd, linux_backend::stamp_of(info));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), identity_(other.identity_) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        identity_ = other.identity_;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

Result<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) const {
    if (descriptor_ < 0) return std::unexpected(os_error(EBADF));
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::pread(descriptor_, buffer.data() + filled, buffer.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace vokta::platform
