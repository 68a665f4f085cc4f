#pragma once
// Writing files without following a symbolic link at their path: a link planted there fails the
// write instead of redirecting it.
#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

// Creates or truncates the file and writes exactly `bytes`, in place at a path another program
// chose.
Result<void> write_file_no_follow(const std::filesystem::path& path, std::string_view bytes);

// A file made by this call alone: creation fails when anything (file, link, folder) already has
// the name, and only the user may read or write it (mode 0600). Written piece by piece, then
// closed; a file dropped without close() is closed quietly.
class NewFile {
public:
    static Result<NewFile> create(const std::filesystem::path& path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes all of `bytes` after what was written before.
    Result<void> write(std::string_view bytes);
    // Closes the file; an error here means the bytes may not all have reached it.
    Result<void> close();

private:
    explicit NewFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

// The whole file at once, made as NewFile makes it.
Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file, made as NewFile makes it, for a path another program named: its folder is
// reached from the file system's root one level at a time, and a link anywhere on the way, or a
// level anyone may write without the sticky bit (as the shared temporary folder has it), fails it.
Result<void> write_new_file_without_links(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vokta::platform
