#include "platform/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vokta::platform {

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_os_error());
    }
    return check_private_folder(folder);
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(last_os_error());
    if (!S_ISDIR(info.st_mode)) return std::unexpected(Error{0, "not a folder"});
    if (info.st_uid != ::geteuid()) return std::unexpected(Error{0, "owned by another user"});
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(Error{0, "others may write it"});
    }
    return {};
}

}  // namespace vokta::platform
