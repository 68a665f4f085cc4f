#include "platform/shared_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/linux/descriptor.hpp"

namespace vokta::platform {

Result<SharedFileMap> SharedFileMap::open(const std::filesystem::path& path, std::size_t size) {
    if (size == 0) {
        return std::unexpected(os_error(EINVAL));
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    const linux_backend::UniqueFd file(fd);
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        return std::unexpected(last_os_error());
    }
    if (static_cast<std::size_t>(status.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        return std::unexpected(last_os_error());
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        return std::unexpected(last_os_error());
    }
    return SharedFileMap(static_cast<std::byte*>(data), size);
}

SharedFileMap::SharedFileMap(SharedFileMap&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SharedFileMap& SharedFileMap::operator=(SharedFileMap&& other) noexcept {
    if (this != &other) {
        SharedFileMap dropped(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SharedFileMap::~SharedFileMap() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
}

}  // namespace vokta::platform
