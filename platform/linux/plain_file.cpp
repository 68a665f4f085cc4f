#include "platform/plain_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.hpp"

namespace vokta::platform {

Result<void> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_os_error());
    if (auto written = linux_backend::write_all(fd, bytes); !written) {
        ::close(fd);
        return written;
    }
    if (::close(fd) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
    // O_EXCL with O_CREAT also refuses a link at the path, dangling or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_os_error());
    return NewFile(fd);
}

NewFile::NewFile(NewFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

NewFile::~NewFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

Result<void> NewFile::write(std::string_view bytes) {
    if (descriptor_ < 0) return std::unexpected(os_error(EBADF));
    return linux_backend::write_all(descriptor_, bytes);
}

Result<void> NewFile::close() {
    if (descriptor_ < 0) return std::unexpected(os_error(EBADF));
    if (::close(std::exchange(descriptor_, -1)) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    auto file = NewFile::create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = file->write(bytes); !written) return written;
    return file->close();
}

}  // namespace vokta::platform
