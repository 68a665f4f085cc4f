#pragma once
// A folder whose contents only the current user may change, for files another (possibly
// elevated) program will trust: created owner-only when missing, refused when it exists but is
// not a plain folder of this user or others may write into it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/file_stamp.hpp"
#include "platform/native_handle.hpp"

namespace vokta::platform {

// Creates `folder` (its parent must exist) readable and writable by the user alone, or checks
// the one that is there. A symbolic link in its place is refused, not followed.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

// The same check of a folder that must already be there; nothing is created.
Result<void> check_private_folder(const std::filesystem::path& folder);

// A working folder for one job: new inside `parent` (named `prefix` and six random characters,
// never one that was there before this call), owner-only and checked. `parent` is made or checked
// as by ensure_private_folder first, its own missing parents made, so nobody else can rename or
// replace anything inside. The caller removes the folder when the job is done.
Result<std::filesystem::path> make_fresh_private_folder(const std::filesystem::path& parent, std::string_view prefix);

// The same for a folder in the shared temporary folder, for a process that has no folder of the
// user's own: its name is random, so nobody can make it first. The temporary folder itself is
// not checked; it is expected to be shared.
Result<std::filesystem::path> make_private_temp_folder(std::string_view prefix);

// Whether a file inside a private folder is still as this user left it before another program
// reads it by its path: a regular file (a link is refused, not followed) of this user that others
// may not write.
Result<void> check_private_file(const std::filesystem::path& file);

// A folder of this user's alone, held open once reached. It is walked to from a trusted root one
// level at a time, never through a link: each level is made owner-only when missing and refused
// when it is a link, no folder, another user's or writable by others. Work inside goes through
// the open folder, so a level renamed or a link planted afterwards cannot redirect it; a program
// handed path() instead reads the same folder only while check_still_here() holds.
class OwnFolder {
public:
    // `root` is taken as named (a link to it is followed, as the platform names it), made with its
    // parents when missing, and refused when anyone may write it without the sticky bit. Each
    // of `levels` is one plain name: no separator, not empty, "." or "..".
    static Result<OwnFolder> open(const std::filesystem::path& root, std::span<const std::string> levels);

    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    ~OwnFolder();
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    // The level `name` below this folder, made or checked as open() does.
    Result<OwnFolder> child(std::string_view name) const;

    // The root joined with the levels: the path another program is given.
    const std::filesystem::path& path() const { return path_; }

    // Whether path() still leads, walked again the same way, to this very folder.
    Result<void> check_still_here() const;

    // Files by plain name; none of these follows a link at the name.
    // A file made by this call alone (create-exclusive, mode 0600) holding exactly `bytes`.
    Result<void> write_new_file(std::string_view name, std::string_view bytes) const;
    // The file replaced whole: written under a temporary name, synced and renamed over `name`
    // (a link there is replaced, never written through).
    Result<void> replace_file(std::string_view name, std::string_view bytes) const;
    // A regular file of this user's that others may not write; more than `limit` bytes fail.
    Result<std::string> read_file(std::string_view name, std::uint64_t limit) const;
    // The stamp of the regular file at `name`.
    Result<FileStamp> stamp(std::string_view name) const;
    // Removes the folder `name` with everything in it; links inside are removed, never followed.
    // A link or a file at `name` is refused; nothing there is nothing to do.
    Result<void> remove_tree(std::string_view name) const;

private:
    OwnFolder(NativeHandle handle, std::filesystem::path root, std::vector<std::string> levels);

    NativeHandle handle_;
    std::filesystem::path root_;
    std::vector<std::string> levels_;
    std::filesystem::path path_;
};

}  // namespace vokta::platform
