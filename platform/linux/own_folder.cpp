// OwnFolder (private_folder.hpp) on Linux, and write_new_file_without_links (plain_file.hpp): every
// level opened with openat(O_NOFOLLOW | O_DIRECTORY) relative to the level above, and every file
// reached with *at() calls on the held descriptor, so no path is resolved again once a level has
// been checked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/linux/descriptor.hpp"
#include "platform/plain_file.hpp"
#include "platform/private_folder.hpp"
#include "platform/random.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;
using linux_backend::fd_of;
using linux_backend::handle_of;
using linux_backend::stamp_of;
using linux_backend::UniqueFd;

constexpr int kLevelFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any folder the system makes; a planted tree cannot run the removal out of descriptors.
constexpr int kMaxRemovalDepth = 32;

Error refused(std::string_view reason, const fs::path& where) {
    return Error{0, std::string(reason) + " (" + where.string() + ")"};
}

bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The opened level is a folder of this user's that nobody else may write.
Result<void> check_level(int fd, const fs::path& where) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
    if (!S_ISDIR(info.st_mode)) return std::unexpected(refused("not a folder", where));
    if (info.st_uid != ::geteuid()) return std::unexpected(refused("owned by another user", where));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::unexpected(refused("others may write it", where));
    return {};
}

// Why `name` in the folder `parent` could not be opened as a folder: a link or another kind of
// entry is named as such, anything else is the system's error.
Error open_failure(int parent, const std::string& name, const fs::path& where, int error) {
    struct stat info{};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode)) return refused("a symbolic link", where);
        if (!S_ISDIR(info.st_mode)) return refused("not a folder", where);
    }
    Error failure = os_error(error);
    failure.text += " (" + where.string() + ")";
    return failure;
}

Result<UniqueFd> open_level(int parent, const std::string& name, const fs::path& where, bool create) {
    if (!plain_name(name)) return std::unexpected(refused("not a plain folder name", where));
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        Error failure = last_os_error();
        failure.text += " (" + where.string() + ")";
        return std::unexpected(std::move(failure));
    }
    UniqueFd level(::openat(parent, name.c_str(), kLevelFlags));
    if (!level.valid()) return std::unexpected(open_failure(parent, name, where, errno));
    if (auto checked = check_level(level.get(), where); !checked) return std::unexpected(checked.error());
    return level;
}

// Anyone may write the folder, and nothing keeps them from renaming or removing what others put in it.
Result<void> check_not_open_to_all(int fd, const fs::path& where) {
    struct stat info{};
    if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return std::unexpected(refused("others may write it", where));
    }
    return {};
}

// A file made by this call alone (create-exclusive, mode 0600) in the open folder, holding exactly
// `bytes`; a file only partly written is removed again.
Result<void> write_new_at(int folder, const std::string& file, std::string_view bytes) {
    // O_EXCL with O_CREAT also refuses a link at the name, dangling or not.
    UniqueFd fd(::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected(last_os_error());
    if (auto written = linux_backend::write_all(fd.get(), bytes); !written) {
        ::unlinkat(folder, file.c_str(), 0);
        return written;
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
        const Error failure = last_os_error();
        ::unlinkat(folder, file.c_str(), 0);
        return std::unexpected(failure);
    }
    return {};
}

// The trusted root: followed as named, but not a folder just anyone could swap our levels in.
Result<UniqueFd> open_root(const fs::path& root, bool create) {
    if (root.empty()) return std::unexpected(Error{0, "no folder to start from"});
    if (create) {
        std::error_code ignored;
        fs::create_directories(root, ignored);
    }
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        Error failure = last_os_error();
        failure.text += " (" + root.string() + ")";
        return std::unexpected(std::move(failure));
    }
    if (auto checked = check_not_open_to_all(fd.get(), root); !checked) return std::unexpected(checked.error());
    return fd;
}

Result<UniqueFd> walk(const fs::path& root, std::span<const std::string> levels, bool create) {
    auto fd = open_root(root, create);
    if (!fd) return fd;
    fs::path where = root;
    for (const std::string& level : levels) {
        where /= level;
        auto next = open_level(fd->get(), level, where, create);
        if (!next) return next;
        *fd = std::move(*next);
    }
    return fd;
}

// Everything inside the open folder `fd`, depth first; a folder is entered only by a no-follow
// open, so a link swapped in for one is removed as the link it is.
Result<void> empty_folder(int fd, const fs::path& where, int depth) {
    if (depth > kMaxRemovalDepth) return std::unexpected(refused("nested too deep", where));
    std::vector<std::string> names;
    {
        const int listed = ::dup(fd);
        if (listed < 0) return std::unexpected(last_os_error());
        DIR* listing = ::fdopendir(listed);
        if (listing == nullptr) {
            const Error failure = last_os_error();
            ::close(listed);
            return std::unexpected(failure);
        }
        ::rewinddir(listing);
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(listing);
    }
    for (const std::string& name : names) {
        struct stat info{};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return std::unexpected(last_os_error());
        }
        if (S_ISDIR(info.st_mode)) {
            UniqueFd inner(::openat(fd, name.c_str(), kLevelFlags));
            if (inner.valid()) {
                if (auto emptied = empty_folder(inner.get(), where / name, depth + 1); !emptied) return emptied;
                if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) continue;
                return std::unexpected(last_os_error());
            }
            if (errno == ENOENT) continue;
            if (errno != ELOOP && errno != ENOTDIR) return std::unexpected(last_os_error());
            // Replaced by a link or a file since it was looked at: removed as what it is now.
        }
        if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
    }
    return {};
}

}  // namespace

OwnFolder::OwnFolder(NativeHandle handle, fs::path root, std::vector<std::string> levels)
    : handle_(handle), root_(std::move(root)), levels_(std::move(levels)), path_(root_) {
    for (const std::string& level : levels_) path_ /= level;
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, NativeHandle{})),
      root_(std::move(other.root_)),
      levels_(std::move(other.levels_)),
      path_(std::move(other.path_)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    if (this != &other) {
        if (handle_.valid()) ::close(fd_of(handle_));
        handle_ = std::exchange(other.handle_, NativeHandle{});
        root_ = std::move(other.root_);
        levels_ = std::move(other.levels_);
        path_ = std::move(other.path_);
    }
    return *this;
}

OwnFolder::~OwnFolder() {
    if (handle_.valid()) ::close(fd_of(handle_));
}

Result<OwnFolder> OwnFolder::open(const fs::path& root, std::span<const std::string> levels) {
    auto fd = walk(root, levels, true);
    if (!fd) return std::unexpected(std::move(fd.error()));
    return OwnFolder(handle_of(fd->release()), root, std::vector<std::string>(levels.begin(), levels.end()));
}

Result<OwnFolder> OwnFolder::child(std::string_view name) const {
    const std::string level(name);
    auto fd = open_level(fd_of(handle_), level, path_ / level, true);
    if (!fd) return std::unexpected(std::move(fd.error()));
    std::vector<std::string> levels = levels_;
    levels.push_back(level);
    return OwnFolder(handle_of(fd->release()), root_, std::move(levels));
}

Result<void> OwnFolder::check_still_here() const {
    auto again = walk(root_, levels_, false);
    if (!again) return std::unexpected(std::move(again.error()));
    struct stat now{};
    struct stat held{};
    if (::fstat(again->get(), &now) != 0 || ::fstat(fd_of(handle_), &held) != 0) {
        return std::unexpected(last_os_error());
    }
    if (now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
        return std::unexpected(refused("another folder is there now", path_));
    }
    return {};
}

Result<void> OwnFolder::write_new_file(std::string_view name, std::string_view bytes) const {
    const std::string file(name);
    if (!plain_name(file)) return std::unexpected(refused("not a plain file name", path_ / file));
    return write_new_at(fd_of(handle_), file, bytes);
}

Result<void> OwnFolder::replace_file(std::string_view name, std::string_view bytes) const {
    const std::string file(name);
    if (!plain_name(file)) return std::unexpected(refused("not a plain file name", path_ / file));
    auto temporary = temporary_name_for(file, system_random());
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    if (auto written = write_new_file(*temporary, bytes); !written) return written;
    const int folder = fd_of(handle_);
    if (::renameat(folder, temporary->c_str(), folder, file.c_str()) != 0) {
        const Error failure = last_os_error();
        ::unlinkat(folder, temporary->c_str(), 0);
        return std::unexpected(failure);
    }
    if (::fsync(folder) != 0) return std::unexpected(last_os_error());
    return {};
}

Result<std::string> OwnFolder::read_file(std::string_view name, std::uint64_t limit) const {
    const std::string file(name);
    if (!plain_name(file)) return std::unexpected(refused("not a plain file name", path_ / file));
    UniqueFd fd(::openat(fd_of(handle_), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ELOOP) return std::unexpected(refused("a symbolic link", path_ / file));
        return std::unexpected(last_os_error());
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_os_error());
    if (!S_ISREG(info.st_mode)) return std::unexpected(refused("not a plain file", path_ / file));
    if (info.st_uid != ::geteuid()) return std::unexpected(refused("owned by another user", path_ / file));
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::unexpected(refused("others may write it", path_ / file));
    std::string bytes;
    char chunk[64 * 1024];
    while (true) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > limit - bytes.size()) {
            return std::unexpected(refused("larger than " + std::to_string(limit) + " bytes", path_ / file));
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

Result<FileStamp> OwnFolder::stamp(std::string_view name) const {
    const std::string file(name);
    if (!plain_name(file)) return std::unexpected(refused("not a plain file name", path_ / file));
    struct stat info{};
    if (::fstatat(fd_of(handle_), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(last_os_error());
    }
    if (!S_ISREG(info.st_mode)) return std::unexpected(refused("not a plain file", path_ / file));
    return stamp_of(info);
}

Result<void> OwnFolder::remove_tree(std::string_view name) const {
    const std::string level(name);
    const fs::path where = path_ / level;
    if (!plain_name(level)) return std::unexpected(refused("not a plain folder name", where));
    const int folder = fd_of(handle_);
    struct stat info{};
    if (::fstatat(folder, level.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(last_os_error());
    }
    if (S_ISLNK(info.st_mode)) return std::unexpected(refused("a symbolic link", where));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(refused("not a folder", where));
    UniqueFd inner(::openat(folder, level.c_str(), kLevelFlags));
    if (!inner.valid()) return std::unexpected(open_failure(folder, level, where, errno));
    if (auto emptied = empty_folder(inner.get(), where, 0); !emptied) return emptied;
    if (::unlinkat(folder, level.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return std::unexpected(last_os_error());
    }
    return {};
}

Result<void> write_new_file_without_links(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    if (error) return std::unexpected(os_error(error.value()));
    const std::string file = full.filename().string();
    if (!plain_name(file)) return std::unexpected(refused("not a plain file name", path));
    UniqueFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return std::unexpected(last_os_error());
    fs::path where = "/";
    if (auto checked = check_not_open_to_all(folder.get(), where); !checked) return checked;
    for (const fs::path& part : full.parent_path().relative_path()) {
        const std::string level = part.string();
        if (level.empty() || level == ".") continue;
        where /= level;
        // ".." after a level would name another folder than the one walked so far.
        if (!plain_name(level)) return std::unexpected(refused("not a plain folder name", where));
        UniqueFd next(::openat(folder.get(), level.c_str(), kLevelFlags));
        if (!next.valid()) return std::unexpected(open_failure(folder.get(), level, where, errno));
        if (auto checked = check_not_open_to_all(next.get(), where); !checked) return checked;
        folder = std::move(next);
    }
    return write_new_at(folder.get(), file, bytes);
}

}  // namespace vokta::platform
