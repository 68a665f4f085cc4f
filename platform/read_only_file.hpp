#pragma once
// A file opened for reading, with the identity of what it opened, taken from the open handle:
// the volume, the file's number on it, its length and its last write time. A verdict on the
// file's bytes (a digest checked) holds for a file opened later with the same identity; a file
// replaced or written since has another.
#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/error.hpp"
#include "platform/file_stamp.hpp"

namespace vokta::platform {

class ReadOnlyFile {
public:
    // A regular file, links followed; anything else (a folder, a pipe, a device) fails without
    // being waited on.
    static Result<ReadOnlyFile> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // As it was when the file was opened.
    [[nodiscard]] const FileStamp& identity() const { return identity_; }
    // Bytes from `offset` on into `buffer`: all of it, fewer only where the file ends.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const;

private:
    ReadOnlyFile(int descriptor, FileStamp identity) : descriptor_(descriptor), identity_(identity) {}
    int descriptor_ = -1;
    FileStamp identity_;
};

}  // namespace vokta::platform
