#pragma once
// Who a file is, how long, and when it last changed, as its open handle tells. Another file
// swapped in or another length always changes it; other writes as far as the file system's clock
// tells them apart, so a check that the bytes are still the ones verified goes with it.
#include <cstdint>

namespace vokta::platform {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // the last write, in nanoseconds since 1970
    std::int64_t changed_ns = 0;   // the last change of the bytes or of the entry itself
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace vokta::platform
