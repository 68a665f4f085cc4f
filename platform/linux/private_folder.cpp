#include "platform/private_folder.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/known_folders.hpp"

namespace vokta::platform {
namespace {

// The entry at the path itself (a link is looked at, not followed) is of the kind wanted, this
// user's, and only this user may write it.
Result<void> check_own_entry(const std::filesystem::path& path, mode_t kind, const char* wrong_kind) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return std::unexpected(last_os_error());
    if ((info.st_mode & S_IFMT) != kind) return std::unexpected(Error{0, wrong_kind});
    if (info.st_uid != ::geteuid()) return std::unexpected(Error{0, "owned by another user"});
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(Error{0, "others may write it"});
    }
    return {};
}

// mkdtemp makes the folder itself, mode 0700, and fails rather than take one that exists.
Result<std::filesystem::path> make_random_folder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_os_error());
    std::filesystem::path folder(std::move(pattern));
    if (auto checked = check_private_folder(folder); !checked) return std::unexpected(checked.error());
    return folder;
}

}  // namespace

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(last_os_error());
    }
    return check_private_folder(folder);
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    return check_own_entry(folder, S_IFDIR, "not a folder");
}

Result<void> check_private_file(const std::filesystem::path& file) {
    return check_own_entry(file, S_IFREG, "not a plain file");
}

Result<std::filesystem::path> make_fresh_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
    if (parent.empty()) return std::unexpected(Error{0, "no folder to make it in"});
    if (parent.has_parent_path()) {
        std::error_code made;
        std::filesystem::create_directories(parent.parent_path(), made);
        if (made) return std::unexpected(os_error(made.value()));
    }
    if (auto parent_ok = ensure_private_folder(parent); !parent_ok) return std::unexpected(parent_ok.error());
    return make_random_folder(parent, prefix);
}

Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix) {
    const auto temp_folder = temp();
    if (!temp_folder) return std::unexpected(Error{0, "no temporary folder"});
    return make_random_folder(*temp_folder, prefix);
}

}  // namespace vokta::platform
